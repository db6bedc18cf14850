// The keys of a Finder view's item area: what each key asks for, decided apart from the document so
// that the table can be tested on its own. Indexes are positions in the sorted listing.

const steps = {
  ArrowRight: () => 1,
  ArrowLeft: () => -1,
  ArrowDown: (state) => state.columns,
  ArrowUp: (state) => -state.columns,
  // One screen of rows.
  PageDown: (state) => state.pageRows * state.columns,
  PageUp: (state) => -state.pageRows * state.columns,
};

// The index a moving key selects: the item its step away, kept within the list; the first item when
// nothing is selected, whichever key it was; Home and End the first and the last item. -1 in an empty
// list. state: { index, count, columns, pageRows }.
export function moveTarget(key, state) {
  const { index, count } = state;
  if (count === 0) return -1;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (index < 0) return 0;
  return Math.min(count - 1, Math.max(0, index + steps[key](state)));
}

const isMove = (key) => key === 'Home' || key === 'End' || Object.hasOwn(steps, key);

function trashAction(selected, state) {
  if (!selected) return null;
  return { do: state.inTrash ? 'none' : 'trash', prevent: true };
}

// The action of a key press: { do, prevent } or null for keys the item area leaves alone.
// state: { index, count, columns, pageRows, hasParent, inTrash }. What is in the Trash can only be put
// back, so there the keys that move an item to the Trash do nothing (they would trash it again, and the
// Undo of that would put it back in My Drive).
export function keyAction(event, state) {
  const { key } = event;
  if (isMove(key)) {
    const target = moveTarget(key, state);
    return { do: target >= 0 ? 'select' : 'none', index: target, prevent: true };
  }
  const selected = state.index >= 0;
  switch (key) {
    case 'Enter':
      return selected ? { do: 'open', prevent: true } : null;
    case ' ':
      return { do: 'preview', prevent: true };
    case 'Backspace':
      if (event.metaKey) return trashAction(selected, state);
      return { do: state.hasParent ? 'up' : 'none', prevent: true };
    case 'Delete':
      return trashAction(selected, state);
    case 'F2':
      // What is in the Trash can only be put back, so it is renamed nowhere but in My Drive.
      return selected && !state.inTrash ? { do: 'rename', prevent: true } : null;
    case 'F10':
      // Shift+F10 is the menu key of keyboards without one, and the only one that WebDriver and
      // many laptops can send; it asks for the same menu.
      if (!event.shiftKey) return null;
    // falls through
    case 'ContextMenu':
      // The engine would follow this key with a contextmenu event of its own, which would open a
      // second menu in place of the item menu. Without a selection that event is left to open the
      // background menu.
      return selected ? { do: 'menu', prevent: true } : null;
    default:
      return null;
  }
}

// The keys of a Finder view's item area: what each key asks for, decided apart from the document so
// that the table can be tested on its own, and the grid's column count as the style sheet draws it.

// The number of columns the grid actually shows. The style sheet lays the grid out with auto-filled
// columns whose width, gaps and padding a fixed division of the width cannot predict, so the count is
// read from the laid-out grid itself.
export function columnCount(itemsEl, mode) {
  if (mode !== 'grid') return 1;
  const tracks = getComputedStyle(itemsEl).gridTemplateColumns;
  const count = tracks && tracks !== 'none' ? tracks.trim().split(/\s+/).length : 0;
  return Math.max(1, count);
}

const arrowSteps = { ArrowRight: 'next', ArrowLeft: 'prev', ArrowDown: 'down', ArrowUp: 'up' };

// The index an arrow key selects: the item `step` places away, kept within the list; the first item
// when nothing is selected, whichever arrow it was.
export function arrowTarget(key, index, count, columns) {
  if (count === 0) return -1;
  if (index < 0) return 0;
  const step = { next: 1, prev: -1, down: columns, up: -columns }[arrowSteps[key]];
  return Math.min(count - 1, Math.max(0, index + step));
}

function trashAction(selected, state) {
  if (!selected) return null;
  return { do: state.inTrash ? 'none' : 'trash', prevent: true };
}

// The action of a key press: { do, prevent } or null for keys the item area leaves alone.
// state: { index, count, columns, hasParent, inTrash }. What is in the Trash can only be put back, so
// there the keys that move an item to the Trash do nothing (they would trash it again, and the Undo of
// that would put it back in My Drive).
export function keyAction(event, state) {
  const { key } = event;
  if (arrowSteps[key]) {
    const target = arrowTarget(key, state.index, state.count, state.columns);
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

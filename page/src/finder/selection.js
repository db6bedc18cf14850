// The selection of one Finder view, as data: the ids of the selected nodes, the active one (the item
// the item area's aria-activedescendant names) and the anchor a range starts from. Whether an item is
// selected is asked here, never read from the document, so the selection holds items that are not
// drawn as well as those that are.
//
// A range (Shift with a key or a click, select all) is kept as two positions in the listing it was
// made in rather than as its ids: a folder may hold a hundred thousand items, and a key press must not
// copy them all. Any other change, and a new listing, first turns the range into ids, taken from the
// listing the range was made in, so a reload that removed items leaves a sound selection of the items
// still listed.
//
// listing() gives the view's current sorted items.
export function createSelection(listing) {
  const ids = new Set();
  let active = null;
  let anchor = null;
  // Where the anchor stood when it was set, -1 where unknown: a hint, checked before it is used.
  let anchorAt = -1;
  // { items, lo, hi }: items lo..hi (inclusive) of `items` are selected as well.
  let range = null;

  const idOf = (node) => String(node.id);

  function materialize() {
    if (!range) return;
    const { items, lo, hi } = range;
    range = null;
    for (let i = lo; i <= hi && i < items.length; i += 1) ids.add(idOf(items[i]));
  }

  function inRange(index) {
    return range !== null && range.items === listing() && index >= range.lo && index <= range.hi;
  }

  function size() {
    return ids.size + (range ? range.hi - range.lo + 1 : 0);
  }

  return {
    // The active node's id, or null.
    active: () => active,
    anchor: () => anchor,
    anchorHint: () => anchorAt,
    setAnchor(id, index = -1) {
      anchor = id == null ? null : String(id);
      anchorAt = index;
    },
    size,
    // Whether the item at `index` of the current listing is selected.
    hasAt(index) {
      // The listing was replaced (sorted anew, reloaded): the range's ids come from its own listing.
      if (range && range.items !== listing()) materialize();
      if (inRange(index)) return true;
      const node = listing()[index];
      return node !== undefined && ids.has(idOf(node));
    },
    has(id) {
      if (id == null) return false;
      materialize();
      return ids.has(String(id));
    },
    // The selected ids: those of a range in listing order.
    ids() {
      materialize();
      return [...ids];
    },
    // Selects `id` alone (at `index` of the listing, where known), or nothing for null; it becomes the
    // anchor. Gives the ids outside a range whose selected state changed.
    only(id, index = -1) {
      // A range goes as a whole: its ids need not be made first only to be forgotten.
      range = null;
      const changed = new Set(ids);
      ids.clear();
      active = id == null ? null : String(id);
      anchor = active;
      anchorAt = index;
      if (active != null) {
        ids.add(active);
        if (!changed.delete(active)) changed.add(active);
      }
      return [...changed];
    },
    // Adds `id` to the selection or takes it out; it becomes the active item and the anchor.
    toggle(id, index = -1) {
      materialize();
      const key = String(id);
      if (!ids.delete(key)) ids.add(key);
      active = key;
      anchor = key;
      anchorAt = index;
    },
    // Selects items from..to of the current listing (in either order) and nothing else, with
    // `activeId` active. The anchor stays.
    range(from, to, activeId) {
      ids.clear();
      const lo = Math.max(0, Math.min(from, to));
      const hi = Math.max(from, to);
      range = hi >= 0 ? { items: listing(), lo, hi } : null;
      active = activeId == null ? null : String(activeId);
    },
    // Adds the ids `more` to the selection.
    addIds(more) {
      materialize();
      for (const id of more) ids.add(String(id));
    },
    // Adds the items at positions `indexes` of the current listing to the selection.
    addIndexes(indexes) {
      materialize();
      const items = listing();
      for (const index of indexes) if (items[index]) ids.add(idOf(items[index]));
    },
    setActive(id) {
      active = id == null ? null : String(id);
    },
    // Forgets the ids that `listed(id)` no longer finds, after a new listing.
    retain(listed) {
      materialize();
      for (const id of [...ids]) if (!listed(id)) ids.delete(id);
      if (active != null && !ids.has(active)) active = null;
      if (anchor != null && !listed(anchor)) anchor = null;
      anchorAt = -1;
    },
  };
}

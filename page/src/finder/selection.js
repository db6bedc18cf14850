// The selection of one Finder view, as data: the ids of the selected nodes and the active one, the item
// the item area's aria-activedescendant names. Whether an item is selected is asked here, never read
// from the document. Today a selection holds one node at most.
export function createSelection() {
  const ids = new Set();
  let active = null;

  return {
    // The active node's id, or null.
    active: () => active,
    has: (id) => id != null && ids.has(String(id)),
    // Selects `id` alone, or nothing for null; gives the ids whose selected state changed.
    only(id) {
      const changed = new Set(ids);
      ids.clear();
      active = id == null ? null : String(id);
      if (active != null) {
        ids.add(active);
        if (!changed.delete(active)) changed.add(active);
      }
      return [...changed];
    },
    // Forgets the ids that `listed(id)` no longer finds, after a new listing.
    retain(listed) {
      for (const id of [...ids]) if (!listed(id)) ids.delete(id);
      if (active != null && !ids.has(active)) active = null;
    },
  };
}

// The items marked to be moved (Ctrl+X or Command+X), page-wide: marked in one Finder window, they can
// be put into a folder shown in another. Every view draws the marked items dimmed and hears when the
// mark changes. A move or a trash of marked items forgets them.
const marked = new Map();
const listeners = new Set();

function changed() {
  for (const listener of [...listeners]) listener();
}

// Marks `nodes` (drive nodes) alone, in place of whatever was marked before.
export function markForMove(nodes) {
  marked.clear();
  for (const node of nodes) marked.set(String(node.id), node);
  changed();
}

export const isMarked = (id) => id != null && marked.has(String(id));

// The marked nodes, in the order they were marked.
export const markedNodes = () => [...marked.values()];

// Forgets the nodes `ids` from the mark, once they have moved or gone to the Trash.
export function forgetMarked(ids) {
  let any = false;
  for (const id of ids) any = marked.delete(String(id)) || any;
  if (any) changed();
}

// Calls `listener` whenever the mark changes, until `signal` aborts.
export function onMarkChange(listener, signal) {
  listeners.add(listener);
  signal?.addEventListener('abort', () => listeners.delete(listener));
}

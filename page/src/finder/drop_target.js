// Dropping dragged drive items on a folder: what the Finder's folder targets and the desktop's folder
// icons share. It is small and needs none of the Finder, so the desktop takes it without the Finder's
// chunk.
//
// A drop target's context holds cache (a Map from id to node, for the target's name), reload() (after a
// move) and signal (which ends the listeners); movedText(targetId, count), where given, is the notice of
// a move.
import { driveApi } from '../drive.js';
import { showToast } from '../toast.js';
import { notifyDriveChanged } from '../drive_events.js';

export const NODE_TYPE = 'application/x-vl-node';

export function carries(event, type) {
  return Array.from(event.dataTransfer?.types ?? []).includes(type);
}

// The ids a drag carries: one id, or a JSON list of ids for several items.
export function draggedIds(event) {
  const data = event.dataTransfer?.getData(NODE_TYPE) ?? '';
  if (!data.startsWith('[')) return data ? [data] : [];
  try {
    const ids = JSON.parse(data);
    return Array.isArray(ids) ? ids.map(String).filter(Boolean) : [];
  } catch {
    return [];
  }
}

// The name a move's notice gives its target: the root is "My Drive"; a folder known only from the path
// bar (not in the cache) is "folder".
export function targetName(targetId, cache) {
  if (targetId == null) return 'My Drive';
  return cache.get(targetId)?.name ?? 'folder';
}

function movedText(targetId, count, context) {
  if (context.movedText) return context.movedText(targetId, count);
  const name = targetName(targetId, context.cache);
  return count === 1 ? `Moved to ${name}` : `Moved ${count} items to ${name}`;
}

// Moves the nodes `ids` into `targetId` one after another; a node dropped on itself stays. Each failure
// is reported with its message; the moves that succeeded stay done and are told once. Every view that
// lists what changed hears of it, the context's own view first, so that it need not load twice.
export async function moveNodes(ids, targetId, context) {
  let moved = 0;
  for (const id of ids) {
    if (id === targetId) continue;
    try {
      await driveApi.move(id, targetId);
      moved += 1;
    } catch (error) {
      showToast(error?.message ?? String(error), true);
    }
  }
  if (!moved) return;
  showToast(movedText(targetId, moved, context));
  const reloaded = context.reload();
  notifyDriveChanged();
  await reloaded;
}

export function moveNode(nodeId, targetId, context) {
  return moveNodes([nodeId], targetId, context);
}

// Accepts a drag over the drop target `el`. The target keeps the event from the elements around it, so
// that the main area does not take it as a drag over the open location.
export function acceptOver(event, el) {
  event.preventDefault();
  event.stopPropagation();
  el.classList.add('drop-on');
}

// WebKit takes the drop target from an accepted dragenter, so dragenter and dragover both accept.
export function onDragOver(el, handler, signal) {
  el.addEventListener('dragenter', handler, { signal });
  el.addEventListener('dragover', handler, { signal });
}

// `el` as the target of dragged items for the folder `folderId` (null for the root); files from the
// computer are left to the elements around it.
export function bindNodeTarget(el, folderId, context) {
  const { signal } = context;
  onDragOver(
    el,
    (event) => {
      if (carries(event, NODE_TYPE)) acceptOver(event, el);
    },
    signal,
  );
  el.addEventListener('dragleave', () => el.classList.remove('drop-on'), { signal });
  el.addEventListener(
    'drop',
    (event) => {
      el.classList.remove('drop-on');
      const ids = draggedIds(event);
      if (!ids.length) return;
      event.preventDefault();
      event.stopPropagation();
      moveNodes(ids, folderId, context);
    },
    { signal },
  );
}

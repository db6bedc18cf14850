// Drag and drop in a Finder view: items dragged onto folders, the path bar and the sidebar, and files
// from the computer dropped on a folder or anywhere on the view's main area.
//
// The helpers take a view context: { root } the view's root element (it gets the class `dropping` while
// files hover over the main area), { cache } the view's node cache (a Map from id to node), reload(),
// setHeading(text) and uploadTarget() (see uploadTargetOf), plus the view's AbortSignal for listeners.
import { driveApi } from '../drive.js';
import { showToast } from '../toast.js';
import { notifyDriveChanged } from '../drive_events.js';
import { uploadFiles } from './upload.js';

export const NODE_TYPE = 'application/x-vl-node';
const FILES_TYPE = 'Files';

function carries(event, type) {
  return Array.from(event.dataTransfer?.types ?? []).includes(type);
}

function droppedFiles(event) {
  const files = event.dataTransfer?.files;
  return files && files.length > 0 ? files : null;
}

export function startNodeDrag(event, node) {
  event.dataTransfer.setData(NODE_TYPE, String(node.id));
  event.dataTransfer.setData('text/plain', String(node.name ?? ''));
  event.dataTransfer.effectAllowed = 'move';
}

// The name a move's notice gives its target: the root is "My Drive"; a folder known only from the path
// bar (not in the cache) is "folder".
export function targetName(targetId, cache) {
  if (targetId == null) return 'My Drive';
  return cache.get(targetId)?.name ?? 'folder';
}

export async function moveNode(nodeId, targetId, view) {
  if (nodeId === targetId) return;
  try {
    await driveApi.move(nodeId, targetId);
  } catch (error) {
    showToast(error?.message ?? String(error), true);
    return;
  }
  showToast(`Moved to ${targetName(targetId, view.cache)}`);
  try {
    await view.reload();
  } finally {
    notifyDriveChanged();
  }
}

// A folder item, a path-bar entry or the sidebar's "My Drive": nodes move into `folderId` (null for the
// root), files from the computer are uploaded into it. The target keeps its events from the elements
// around it, so the main area does not take them as a drop on the open location.
export function bindDropTarget(el, folderId, view) {
  const signal = view.signal;
  const over = (event) => {
    if (!carries(event, NODE_TYPE) && !carries(event, FILES_TYPE)) return;
    event.preventDefault();
    event.stopPropagation();
    el.classList.add('drop-on');
  };
  // WebKit takes a drop target from an accepted dragenter, so both events accept.
  el.addEventListener('dragenter', over, { signal });
  el.addEventListener('dragover', over, { signal });
  el.addEventListener('dragleave', () => el.classList.remove('drop-on'), { signal });
  el.addEventListener(
    'drop',
    (event) => {
      el.classList.remove('drop-on');
      view.root.classList.remove('dropping');
      event.preventDefault();
      event.stopPropagation();
      const nodeId = event.dataTransfer?.getData(NODE_TYPE);
      if (nodeId) {
        moveNode(nodeId, folderId, view);
        return;
      }
      const files = droppedFiles(event);
      if (files) uploadFiles(files, { parentId: folderId }, view);
    },
    { signal },
  );
}

// The sidebar's Trash takes only items of this view; files from the computer are not accepted there.
// `trash(node)` moves the node to the Trash.
export function bindTrashTarget(el, view, trash) {
  const signal = view.signal;
  const over = (event) => {
    if (!carries(event, NODE_TYPE)) return;
    event.preventDefault();
    event.stopPropagation();
  };
  el.addEventListener('dragenter', over, { signal });
  el.addEventListener('dragover', over, { signal });
  el.addEventListener(
    'drop',
    (event) => {
      event.preventDefault();
      event.stopPropagation();
      const node = view.cache.get(event.dataTransfer?.getData(NODE_TYPE));
      if (node) trash(node);
    },
    { signal },
  );
}

// Files from the computer anywhere else on the main area go to the location's upload target, with the
// overlay shown while they hover. A dragged item dropped here is not accepted, so nothing happens.
export function bindMainArea(main, view) {
  const signal = view.signal;
  const over = (event) => {
    if (!carries(event, FILES_TYPE)) return;
    event.preventDefault();
    view.root.classList.add('dropping');
  };
  main.addEventListener('dragenter', over, { signal });
  main.addEventListener('dragover', over, { signal });
  main.addEventListener(
    'dragleave',
    (event) => {
      // Moving between the area's own children is no leaving.
      if (!main.contains(event.relatedTarget)) view.root.classList.remove('dropping');
    },
    { signal },
  );
  main.addEventListener(
    'drop',
    (event) => {
      view.root.classList.remove('dropping');
      const files = droppedFiles(event);
      if (!files) return;
      event.preventDefault();
      uploadFiles(files, view.uploadTarget(), view);
    },
    { signal },
  );
}

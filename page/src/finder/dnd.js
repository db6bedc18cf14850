// Drag and drop in a Finder view: items dragged onto folders, the path bar and the sidebar, and files
// from the computer dropped on a folder or anywhere on the view's main area.
//
// The helpers take the view context: root (the view's element; it has the class `dropping` while files
// hover over the main area), items (the item area), cache (the node cache, a Map from id to node),
// nodeOf(element) (the node of an item element or of an element inside one), reload(), setHeading(text),
// location(), uploadTarget() and signal (the view's AbortSignal, which ends every listener).
import { uploadFiles } from './upload.js';
import { isTrash } from './location.js';
import {
  NODE_TYPE,
  acceptOver,
  carries,
  draggedIds,
  moveNodes,
  onDragOver,
  targetName,
} from './drop_target.js';
import { moveNodes as moveSelection } from './batch.js';
import { forgetMarked } from './cut_mark.js';

export { NODE_TYPE, moveNode, targetName } from './drop_target.js';
const FILES_TYPE = 'Files';
// A drag of several selected items carries them under this type as well (a JSON list of nodes with
// id, name, kind and parentId), so that a Finder target can check and report them by name; under
// NODE_TYPE it carries the list of their ids, which the desktop's folder icons take.
export const NODES_TYPE = 'application/x-vl-nodes';

// The nodes a drag of several items carries, or null for a drag of one.
function draggedNodes(event) {
  const text = event.dataTransfer?.getData(NODES_TYPE);
  if (!text) return null;
  try {
    const nodes = JSON.parse(text);
    return Array.isArray(nodes) && nodes.length > 1 ? nodes.filter((n) => n && n.id != null) : null;
  } catch {
    return null;
  }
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

function carriesNodeOrFiles(event) {
  return carries(event, NODE_TYPE) || carries(event, FILES_TYPE);
}

// A drop on the target `el` of `folderId`: a dragged item moves into the folder, files from the computer
// are uploaded into it.
function dropInto(event, el, folderId, view) {
  el.classList.remove('drop-on');
  view.root.classList.remove('dropping');
  event.preventDefault();
  event.stopPropagation();
  const many = draggedNodes(event);
  if (many) {
    const targetPath = view.ancestorsOf?.(folderId) ?? [];
    moveSelection(many, folderId, targetName(folderId, view.cache), () => view.reload(), { targetPath });
    return;
  }
  const ids = draggedIds(event);
  if (ids.length) {
    // A marked item that a drag moves is marked no longer (one that stayed where it was is forgotten
    // as well: the mark is only a note of what to move).
    moveNodes(ids, folderId, view).finally(() => forgetMarked(ids));
    return;
  }
  const files = droppedFiles(event);
  if (files) uploadFiles(files, { parentId: folderId }, view);
}

// A path-bar entry or the sidebar's "My Drive" as the drop target of `folderId` (null for the root).
export function bindDropTarget(el, folderId, view) {
  const signal = view.signal;
  onDragOver(
    el,
    (event) => {
      if (carriesNodeOrFiles(event)) acceptOver(event, el);
    },
    signal,
  );
  el.addEventListener('dragleave', () => el.classList.remove('drop-on'), { signal });
  el.addEventListener('drop', (event) => dropInto(event, el, folderId, view), { signal });
}

// Folder items as drop targets, through listeners on the item area: items come and go with every
// render, and a folder of thousands of items must not cost thousands of listeners.
export function bindItemDrops(view) {
  const signal = view.signal;
  const folderItem = (target) => {
    const node = view.nodeOf(target);
    return node?.kind === 'folder' ? { node, el: target.closest('.f-it') } : null;
  };
  onDragOver(
    view.items,
    (event) => {
      const folder = folderItem(event.target);
      if (folder && carriesNodeOrFiles(event)) acceptOver(event, folder.el);
    },
    signal,
  );
  view.items.addEventListener(
    'dragleave',
    (event) => {
      const item = event.target instanceof Element ? event.target.closest('.f-it') : null;
      // Moving onto the item's own picture or name is no leaving.
      if (item && !item.contains(event.relatedTarget)) item.classList.remove('drop-on');
    },
    { signal },
  );
  view.items.addEventListener(
    'drop',
    (event) => {
      const folder = folderItem(event.target);
      if (folder) dropInto(event, folder.el, String(folder.node.id), view);
    },
    { signal },
  );
}

// The sidebar's Trash takes only items of this view; files from the computer are not accepted there.
// `trash(node)` moves the node to the Trash.
export function bindTrashTarget(el, view, trash) {
  const signal = view.signal;
  onDragOver(
    el,
    (event) => {
      if (!carries(event, NODE_TYPE)) return;
      event.preventDefault();
      event.stopPropagation();
    },
    signal,
  );
  el.addEventListener(
    'drop',
    (event) => {
      event.preventDefault();
      event.stopPropagation();
      // An item of the Trash itself is already there: trashing it again would only offer an Undo that
      // puts it back in My Drive.
      if (isTrash(view.location())) return;
      const nodes = draggedIds(event)
        .map((id) => view.cache.get(id))
        .filter(Boolean);
      if (nodes.length > 1 && view.trashMany) view.trashMany(nodes);
      else if (nodes.length) trash(nodes[0]);
    },
    { signal },
  );
}

// Files from the computer anywhere else on the main area go to the location's upload target, with the
// overlay shown while they hover. A dragged item dropped here is not accepted, so nothing happens.
export function bindMainArea(main, view) {
  const signal = view.signal;
  onDragOver(
    main,
    (event) => {
      if (!carries(event, FILES_TYPE)) return;
      event.preventDefault();
      view.root.classList.add('dropping');
    },
    signal,
  );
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

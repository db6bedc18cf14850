// The seams where the Finder's preview pane, drag and drop and uploads plug into a view. The view calls
// only these functions; until those parts exist they keep the pane closed and accept no drop or upload.
//
// Every function gets the view context built by the view (see view.js):
//   { root, main, items, cache, signal, location(), uploadTarget(), reload(), setHeading(text),
//     nodeOf(el), trash(node) }
// root is the `finder` element, main the `f-main` element, items the item area, cache the node cache
// (a Map from id to node), signal the view's AbortSignal (it aborts when the view goes away), nodeOf
// finds the node of an item element or of an element inside one.
import { showToast } from '../toast.js';

export const NO_UPLOAD_TARGET = 'Open a folder to upload into it.';

// The preview pane of a view: { update({ open, node }), close() }. `pane` is the `f-pv` aside, `button`
// the toolbar's Preview toggle, `actions` { open(node), download(node) } for the pane's buttons.
export function createPreviewPane({ pane, button }) {
  return {
    update({ open }) {
      button?.setAttribute('aria-pressed', String(Boolean(open)));
      pane.hidden = true;
    },
    close() {},
  };
}

// A drag of an item starts: what the drag carries.
export function startNodeDrag(event, node) {
  event.dataTransfer?.setData('application/x-vl-node', String(node.id));
  event.dataTransfer?.setData('text/plain', String(node.name ?? ''));
  if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move';
}

// Folder items as drop targets, through listeners on the item area (items come and go with every
// render, and a folder of thousands of items must not cost thousands of listeners).
export function bindItemDrops() {}

// A path-bar entry or the sidebar's "My Drive" as the drop target of `folderId` (null for the root).
export function bindDropTarget() {}

// The sidebar's Trash, which takes items of this view.
export function bindTrashTarget() {}

// Files from the computer dropped anywhere else on the main area.
export function bindMainArea() {}

// Files chosen or dropped, for `target` ({ parentId } or null).
export async function uploadFiles(files, target) {
  if (!target) showToast(NO_UPLOAD_TARGET, true);
}

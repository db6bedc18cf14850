// Where the Finder and the file actions reach the viewers. The viewer windows are not part of this
// build yet, so files cannot be opened or saved: opening one says so, and Open With offers nothing.
import { showToast } from '../toast.js';

export function openNode(node) {
  if (node?.kind !== 'folder') showToast(`Couldn't open ${node?.name ?? ''}: no viewer yet`, true);
}

export async function downloadNode(node) {
  showToast(`Couldn't save ${node?.name ?? ''}: no viewer yet`, true);
}

export function openWithItems() {
  return [];
}

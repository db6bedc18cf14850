// The changes a user makes to one drive node (rename, star, move to Trash with Undo, put back, new
// folder) and the node's item menu. Each action asks the drive service, reports its outcome in a
// toast, runs the caller's after-change callback and tells the drive-changed listeners. The actions
// keep no state; a failure changes nothing and is reported once.
import { driveApi } from './drive.js';
import { showToast } from './toast.js';
import { promptText } from './prompt.js';
import { notifyDriveChanged } from './drive_events.js';
import { downloadNode, openNode, openWithItems } from './finder/viewer_link.js';

// Runs a drive call; on failure shows the failure toast and resolves to false. `retry`, a toast action,
// stays on the failure toast, to be pressed again (once the service is back, for one out of reach).
async function attempt(action, call, retry) {
  try {
    await call();
    return true;
  } catch (error) {
    showToast(`${action} failed: ${error?.message ?? error}`, true, retry);
    return false;
  }
}

// The caller's reload is an after-thought of a change that has happened: its own failure must not
// keep the other views from hearing of the change.
function afterChange(onChanged, notify = true) {
  try {
    const result = onChanged?.();
    if (result && typeof result.then === 'function') result.then(undefined, () => {});
  } finally {
    if (notify) notifyDriveChanged();
  }
}

export async function renameNode(node, onChanged) {
  const name = await promptText(`Rename “${node.name}”`, node.name, 'Rename');
  if (name === null || name === node.name) return;
  if (!(await attempt('Rename', () => driveApi.rename(node.id, name)))) return;
  showToast(`Renamed to ${name}`);
  afterChange(onChanged);
}

export async function toggleStar(node, onChanged) {
  const starred = !node.starred;
  if (!(await attempt('Star', () => driveApi.star(node.id, starred)))) return;
  node.starred = starred;
  showToast(starred ? 'Added to Starred' : 'Removed from Starred');
  afterChange(onChanged, false);
}

async function undoTrash(node, onChanged) {
  const again = { label: 'Undo', run: () => undoTrash(node, onChanged) };
  if (!(await attempt('Undo', () => driveApi.restore(node.id), again))) return;
  showToast('Restored');
  afterChange(onChanged);
}

// Resolves to whether the node went to the Trash.
export async function trashNode(node, onChanged) {
  if (!(await attempt('Move to Trash', () => driveApi.trash(node.id)))) return false;
  afterChange(onChanged);
  showToast(`Moved “${node.name}” to Trash`, false, {
    label: 'Undo',
    run: () => undoTrash(node, onChanged),
  });
  return true;
}

export async function restoreNode(node, onChanged) {
  if (!(await attempt('Restore', () => driveApi.restore(node.id)))) return;
  showToast('Restored');
  afterChange(onChanged);
}

export async function createFolder(parentId, onChanged) {
  const name = await promptText('New folder', 'untitled folder', 'Create');
  if (name === null) return;
  if (!(await attempt('New folder', () => driveApi.mkdir(name, parentId ?? null)))) return;
  showToast(`Created ${name}`);
  afterChange(onChanged);
}

// The item menu of a node. In the Trash the only thing to do with a node is to put it back.
export function nodeMenuItems(node, onChanged, inTrash = false) {
  if (inTrash) return [{ label: 'Put Back', run: () => restoreNode(node, onChanged) }];
  const file = node.kind !== 'folder';
  return [
    { label: 'Open', run: () => openNode(node) },
    ...(file
      ? [
          { label: 'Open With', sub: openWithItems(node) },
          { label: 'Download', run: () => downloadNode(node) },
        ]
      : []),
    { sep: true },
    { label: 'Rename…', run: () => renameNode(node, onChanged) },
    {
      label: node.starred ? 'Remove from Starred' : 'Add to Starred',
      run: () => toggleStar(node, onChanged),
    },
    { sep: true },
    { label: 'Move to Trash', run: () => trashNode(node, onChanged) },
  ];
}

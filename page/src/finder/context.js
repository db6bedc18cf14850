// The Finder's two context menus: the item menu of one node and the menu of the item area's
// background. Both return the focus to the item area when closed from the keyboard.
import { openContextMenu } from '../menus.js';
import { createFolder, nodeMenuItems } from '../file_actions.js';

// api: the view's controller (view.js).
export function openItemMenu(api, node, x, y) {
  const items = nodeMenuItems(node, () => api.view.reload(), api.inTrash());
  openContextMenu(x, y, items, { returnFocus: api.el.items });
}

export function backgroundMenuItems(api) {
  const target = api.view.uploadTarget();
  const grid = api.mode() === 'grid';
  return [
    {
      label: 'New Folder…',
      disabled: !target,
      run: () => createFolder(target.parentId, () => api.view.reload()),
    },
    { label: 'Upload Files…', disabled: !target, run: () => api.el.file.click() },
    { sep: true },
    grid
      ? { label: 'View as List', run: () => api.setMode('list') }
      : { label: 'View as Icons', run: () => api.setMode('grid') },
    { label: 'Refresh', run: () => api.view.reload() },
  ];
}

export function openBackgroundMenu(api, x, y) {
  openContextMenu(x, y, backgroundMenuItems(api), { returnFocus: api.el.items });
}

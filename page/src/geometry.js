// Pure positioning rules of the desktop's windows and menus. Nothing here touches the document, so
// the window manager and the menus stay thin and these rules are tested on plain numbers.

export const DEFAULT_WINDOW_WIDTH = 900;
export const DEFAULT_WINDOW_HEIGHT = 580;
export const MIN_WINDOW_WIDTH = 320;
export const MIN_WINDOW_HEIGHT = 220;
export const CASCADE_SLOTS = 6;
export const KEY_STEP = 20;

// The upper bound wins when the bounds cross, so a window wider than the viewport still lands somewhere
// predictable instead of jumping between the two edges.
export function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// A new window's size: the caller's preference, shrunk to leave room around it in the viewport. The
// style sheet's minimum size applies when the result comes out smaller.
export function windowSize(viewport, w = DEFAULT_WINDOW_WIDTH, h = DEFAULT_WINDOW_HEIGHT) {
  return {
    width: Math.min(w ?? DEFAULT_WINDOW_WIDTH, viewport.width - 40),
    height: Math.min(h ?? DEFAULT_WINDOW_HEIGHT, viewport.height - 140),
  };
}

// The band a maximised window leaves free at the bottom of the viewport, for the dock.
export const DOCK_SPACE = 84;

// New windows step down and to the right through six slots, then start over, so that none hides the
// previous one's title bar completely. Math.round rounds halves upward, as the cascade wants. A step
// down never takes a window's bottom edge into the dock's band: a tall window stops stepping down
// there (the first slot, 70 px from the top, stays where it is for every window).
export function cascadePosition(viewport, size, slot) {
  return {
    left: Math.max(12, Math.round((viewport.width - size.width) / 2) + 28 * slot - 70),
    top: Math.min(70 + 28 * slot, Math.max(70, viewport.height - DOCK_SPACE - size.height)),
  };
}

// The slot of the n-th window created (counting from 0).
export function cascadeSlot(created) {
  return created % CASCADE_SLOTS;
}

// A title-bar drag keeps at least 80 px of the window on screen at either side, never lifts the title
// bar under the menu bar, and keeps its top edge 60 px above the bottom of the viewport.
export function dragPosition(start, dx, dy, viewport) {
  return {
    left: clamp(start.left + dx, 80 - start.width, viewport.width - 80),
    top: clamp(start.top + dy, 28, viewport.height - 60),
  };
}

// The resize grip only has a lower bound; a window may grow past the viewport.
export function resizeSize(start, dx, dy) {
  return {
    width: Math.max(MIN_WINDOW_WIDTH, start.width + dx),
    height: Math.max(MIN_WINDOW_HEIGHT, start.height + dy),
  };
}

// The step of an Alt+Arrow key; other keys give no step.
export function keyStep(key) {
  return {
    dx: key === 'ArrowLeft' ? -KEY_STEP : key === 'ArrowRight' ? KEY_STEP : 0,
    dy: key === 'ArrowUp' ? -KEY_STEP : key === 'ArrowDown' ? KEY_STEP : 0,
  };
}

// Alt+Arrow moves without a bound sideways (a window can be pushed off the left edge on purpose) but
// never above the menu bar.
export function keyMove(rect, dx, dy) {
  return { left: rect.left + dx, top: Math.max(28, rect.top + dy) };
}

export function keyResize(rect, dx, dy) {
  return resizeSize(rect, dx, dy);
}

// The size a menu level is placed with: its rendered size, or an estimate while it has none yet.
export function menuSize(renderedWidth, renderedHeight, entries) {
  return {
    width: renderedWidth || 220,
    height: renderedHeight || 32 * entries,
  };
}

// A menu that fits keeps at least 4 px from every edge; one too large keeps the left and top margins.
export function menuPosition(x, y, size, viewport) {
  return {
    left: Math.max(4, Math.min(x, viewport.width - size.width - 4)),
    top: Math.max(4, Math.min(y, viewport.height - size.height - 4)),
  };
}

// A submenu opens overlapping its item's right edge a little, its first item level with the item.
export function submenuPoint(itemRect) {
  return { x: itemRect.right - 2, y: itemRect.top - 5 };
}

// A menu-bar menu hangs 4 px below its button, aligned with the button's left edge.
export function menuBarPoint(anchorRect) {
  return { x: anchorRect.left, y: anchorRect.bottom + 4 };
}

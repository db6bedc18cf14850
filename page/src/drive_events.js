// Drive changes made from this page: the views that change Drive contents call notifyDriveChanged so
// that other views (the desktop icons) refresh. Nothing is polled.

let listeners = new Set();

export function resetDriveEventsForTests() {
  listeners = new Set();
}

export function onDriveChanged(listener) {
  listeners.add(listener);
}

export function notifyDriveChanged() {
  for (const listener of listeners) listener();
}

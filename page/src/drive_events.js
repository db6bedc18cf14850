// Drive changes made from this page: the views that change Drive contents call notifyDriveChanged so
// that other views (the desktop icons) refresh. Nothing is polled.

let listeners = new Set();

export function resetDriveEventsForTests() {
  listeners = new Set();
  outOfReach = false;
}

// Returns the removal of the listener.
export function onDriveChanged(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function notifyDriveChanged() {
  for (const listener of listeners) listener();
}

// Whether the drive service was out of reach at the last request. The first request that reaches it
// again tells the listeners, since what they drew while it was away (the desktop icons kept from
// before a listing failed) may be out of date.
let outOfReach = false;

export function noteDriveReach(reached) {
  const back = reached && outOfReach;
  outOfReach = !reached;
  if (back) notifyDriveChanged();
}

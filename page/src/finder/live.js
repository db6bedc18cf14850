// A Finder view stays true to the drive: every change made from this page (in another Finder window, on
// the desktop, or in this view) is told through the drive-changed notice, and each view then loads its
// listing again. The view that made the change has started its own load just before the notice; it
// is not loaded twice.
import { onDriveChanged } from '../drive_events.js';

// reload() loads the view again, keeping its scroll position and selection. The listener ends with
// `signal`. Gives started(), to be called whenever the view starts a load of its own.
export function followDriveChanges(reload, signal) {
  let fresh = false;
  const stop = onDriveChanged(() => {
    if (!fresh) reload();
  });
  signal.addEventListener('abort', stop);
  return {
    // A load started in this task already sees the change that a notice in this task tells of.
    started() {
      fresh = true;
      queueMicrotask(() => {
        fresh = false;
      });
    },
  };
}

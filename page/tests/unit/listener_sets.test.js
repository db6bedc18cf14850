// The page's three listener sets (session changes, window changes, drive changes made from this page):
// every registration returns its removal, which ends that listener and no other.
import { afterEach, describe, expect, it } from 'vitest';
import { notifySessionChange, onSessionChange, resetSessionForTests } from '../../src/session.js';
import { closeAllWindows, onWindowsChanged, resetWindowsForTests } from '../../src/windows.js';
import { notifyDriveChanged, onDriveChanged, resetDriveEventsForTests } from '../../src/drive_events.js';

const sets = [
  ['session changes', onSessionChange, notifySessionChange, resetSessionForTests],
  // Closing every window tells the listeners even when none is open.
  ['window changes', onWindowsChanged, closeAllWindows, resetWindowsForTests],
  ['drive changes', onDriveChanged, notifyDriveChanged, resetDriveEventsForTests],
];

describe.each(sets)('%s', (_name, on, notify, reset) => {
  afterEach(() => reset());

  it('a registration returns its removal, which ends that listener only, and may run twice', () => {
    const calls = [];
    const removeFirst = on(() => calls.push('first'));
    on(() => calls.push('second'));
    notify();
    removeFirst();
    removeFirst();
    notify();
    expect(calls).toEqual(['first', 'second', 'second']);
  });
});

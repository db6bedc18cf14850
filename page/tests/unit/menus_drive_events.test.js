import { afterEach, describe, expect, it } from 'vitest';
import { notifyDriveChanged, onDriveChanged, resetDriveEventsForTests } from '../../src/drive_events.js';

afterEach(() => resetDriveEventsForTests());

describe('drive-changed listeners', () => {
  it('calls every listener in registration order, on every notification', () => {
    const calls = [];
    onDriveChanged(() => calls.push('icons'));
    onDriveChanged(() => calls.push('finder'));
    notifyDriveChanged();
    notifyDriveChanged();
    expect(calls).toEqual(['icons', 'finder', 'icons', 'finder']);
  });

  it('registers the same listener once and does nothing without listeners', () => {
    const calls = [];
    const listener = () => calls.push(1);
    onDriveChanged(listener);
    onDriveChanged(listener);
    notifyDriveChanged();
    expect(calls).toEqual([1]);
    resetDriveEventsForTests();
    expect(() => notifyDriveChanged()).not.toThrow();
    expect(calls).toEqual([1]);
  });
});

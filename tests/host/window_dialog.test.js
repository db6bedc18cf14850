// Native message dialogs of the Linux backend, asked for from a worker thread as the update task
// does: shown on the main thread, and the callback learns whether the accepting button was chosen.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { startXvfb } from '../support/xvfb.js';
import {
  eventually,
  harnessBinary,
  launch,
  makeHostEnv,
  visibleWindowsNamed,
  xdotool,
} from '../support/host.js';

let xvfb;
let host;
let harness;

beforeEach(async () => {
  xvfb = await startXvfb();
  host = makeHostEnv(xvfb.display);
});

afterEach(async () => {
  await harness?.stop();
  await xvfb.stop();
  await host.cleanup();
});

async function openDialog(style) {
  harness = launch(harnessBinary, [], { ...host.env, VL_HARNESS_DIALOG: style });
  const [dialog] = await eventually(
    async () => {
      if (harness.child.exitCode !== null) throw new Error(`the harness ended: ${harness.output()}`);
      const windows = await visibleWindowsNamed(host.env, 'Update available');
      return windows.length && windows;
    },
    { what: 'the dialog' },
  );
  await xdotool(host.env, 'windowfocus', '--sync', dialog);
  return dialog;
}

test.each([
  // The custom buttons: Return chooses the default, accepting one; Escape dismisses.
  { style: 'custom', key: 'Return', accepted: 'true' },
  { style: 'custom', key: 'Escape', accepted: 'false' },
  // The platform's single button accepts; dismissing the dialog does not.
  { style: 'default', key: 'Return', accepted: 'true' },
  { style: 'default', key: 'Escape', accepted: 'false' },
])('a $style dialog closed with $key reports accepted=$accepted', async ({ style, key, accepted }) => {
  await openDialog(style);
  // Typed into the focused dialog (not sent to its window id, which is gone once the key is handled).
  await xdotool(host.env, 'key', key);
  const [, answer] = await harness.waitFor(/dialog accepted=(\w+)/);
  expect(answer).toBe(accepted);
  expect(await visibleWindowsNamed(host.env, 'Update available')).toEqual([]);
  // The program goes on: the dialog is not its window.
  expect(harness.child.exitCode).toBeNull();
});

test('the second custom button is a choice of its own that does not accept', async () => {
  await openDialog('custom');
  // Focus starts on the default button (the accepting one); Shift+Tab moves to the other.
  await xdotool(host.env, 'key', 'shift+Tab', 'space');
  const [, answer] = await harness.waitFor(/dialog accepted=(\w+)/);
  expect(answer).toBe('false');
});

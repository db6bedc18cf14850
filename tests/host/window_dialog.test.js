// Native message dialogs of the Linux backend, asked for from a worker thread as the update task
// does: shown on the main thread, and the callback learns whether the accepting button was chosen.
import { afterEach, expect, test } from 'vitest';
import { eventually, harnessBinary, launch, visibleWindowsNamed, xdotool } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';

const env = useHostSuite({ displayEachTest: true });
let harness;

afterEach(async () => {
  await harness?.stop();
});

async function openDialog(style) {
  harness = launch(harnessBinary, [], { ...env.host.env, VL_HARNESS_DIALOG: style });
  const [dialog] = await eventually(
    async () => {
      if (harness.child.exitCode !== null) throw new Error(`the harness ended: ${harness.output()}`);
      const windows = await visibleWindowsNamed(env.host.env, 'Update available');
      return windows.length && windows;
    },
    { what: 'the dialog' },
  );
  await xdotool(env.host.env, 'windowfocus', '--sync', dialog);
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
  await xdotool(env.host.env, 'key', key);
  const [, answer] = await harness.waitFor(/dialog accepted=(\w+)/);
  expect(answer).toBe(accepted);
  expect(await visibleWindowsNamed(env.host.env, 'Update available')).toEqual([]);
  // The program goes on: the dialog is not its window.
  expect(harness.child.exitCode).toBeNull();
});

test('the second custom button is a choice of its own that does not accept', async () => {
  await openDialog('custom');
  // Focus starts on the default button (the accepting one); Shift+Tab moves to the other.
  await xdotool(env.host.env, 'key', 'shift+Tab', 'space');
  const [, answer] = await harness.waitFor(/dialog accepted=(\w+)/);
  expect(answer).toBe('false');
});

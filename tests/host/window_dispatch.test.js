// Window operations and closures requested from a worker thread run on the main thread, in the order
// they were requested, while the worker waits for the operations that return a result.
import { afterEach, expect, test } from 'vitest';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { buildDir } from '../support/devsuite.js';
import { eventually, harnessBinary, launch, windowsOf } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';

const closeWindowTool = path.join(buildDir, 'host/tests/x11-close-window');

const env = useHostSuite();
let harness;

// One harness at a time: a second one started while the first runs would hand its launch over to it.
afterEach(async () => {
  await harness?.stop();
  harness = null;
});

test('a worker mixing queued closures and awaited navigations sees them run in request order', async () => {
  harness = launch(harnessBinary, [], { ...env.host.env, VL_HARNESS_ORDER: '1' });
  const [, order, onMain] = await harness.waitFor(/order ([\d,]+) main=(\w+)/);
  expect(order.split(',').map(Number)).toEqual(Array.from({ length: 30 }, (_, i) => i + 1));
  expect(onMain).toBe('true');
  expect(harness.output()).not.toMatch(/navigation failed|overtook/);
});

// The setup step's listener keeps a copy of the app's handle, as the host's deep-link listener does;
// the loop's end must drop it so that the application can let the app go.
test('closing the last window ends the loop and nothing keeps the app alive', async () => {
  harness = launch(harnessBinary, [], env.host.env);
  await harness.waitFor(/^ready$/m);
  const [window] = await eventually(() => windowsOf(env.host.env, harness.pid).then((w) => w.length && w), {
    what: 'the harness window',
  });
  await promisify(execFile)(closeWindowTool, [window], { env: env.host.env });
  expect(await harness.exited).toEqual({ code: 0, signal: null });
  expect(harness.output()).toMatch(/^app released=true$/m);
});

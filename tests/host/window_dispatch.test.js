// Window operations and closures requested from a worker thread run on the main thread, in the order
// they were requested, while the worker waits for the operations that return a result.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startXvfb } from '../support/xvfb.js';
import { harnessBinary, launch, makeHostEnv } from '../support/host.js';

let xvfb;
let host;
let harness;

beforeAll(async () => {
  xvfb = await startXvfb();
  host = makeHostEnv(xvfb.display);
});

afterAll(async () => {
  await harness?.stop();
  await xvfb?.stop();
  await host?.cleanup();
});

test('a worker mixing queued closures and awaited navigations sees them run in request order', async () => {
  harness = launch(harnessBinary, [], { ...host.env, VL_HARNESS_ORDER: '1' });
  const [, order, onMain] = await harness.waitFor(/order ([\d,]+) main=(\w+)/);
  expect(order.split(',').map(Number)).toEqual(Array.from({ length: 30 }, (_, i) => i + 1));
  expect(onMain).toBe('true');
  expect(harness.output()).not.toMatch(/navigation failed|overtook/);
});

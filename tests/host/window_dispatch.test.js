// Window operations and closures requested from a worker thread run on the main thread, in the order
// they were requested, while the worker waits for the operations that return a result.
import { afterAll, expect, test } from 'vitest';
import { harnessBinary, launch } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';

const env = useHostSuite();
let harness;

afterAll(async () => {
  await harness?.stop();
});

test('a worker mixing queued closures and awaited navigations sees them run in request order', async () => {
  harness = launch(harnessBinary, [], { ...env.host.env, VL_HARNESS_ORDER: '1' });
  const [, order, onMain] = await harness.waitFor(/order ([\d,]+) main=(\w+)/);
  expect(order.split(',').map(Number)).toEqual(Array.from({ length: 30 }, (_, i) => i + 1));
  expect(onMain).toBe('true');
  expect(harness.output()).not.toMatch(/navigation failed|overtook/);
});

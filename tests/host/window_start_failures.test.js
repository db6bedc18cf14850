// A service whose settings are missing or malformed stops the start with the fatal start message,
// before any window exists.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startXvfb } from '../support/xvfb.js';
import { harnessBinary, launch, makeHostEnv, visibleWindowsNamed } from '../support/host.js';

let xvfb;
let host;

beforeAll(async () => {
  xvfb = await startXvfb();
  host = makeHostEnv(xvfb.display);
});

afterAll(async () => {
  await xvfb?.stop();
  await host?.cleanup();
});

test.each([
  { service: 'deep-link', variable: 'VL_HARNESS_DEEP_LINK_SETTINGS', settings: 'not JSON' },
  { service: 'deep-link', variable: 'VL_HARNESS_DEEP_LINK_SETTINGS', settings: '[]' },
  { service: 'deep-link', variable: 'VL_HARNESS_DEEP_LINK_SETTINGS', settings: '{}' },
  {
    service: 'deep-link',
    variable: 'VL_HARNESS_DEEP_LINK_SETTINGS',
    settings: '{"desktop":"velmoradesktop"}',
  },
  { service: 'deep-link', variable: 'VL_HARNESS_DEEP_LINK_SETTINGS', settings: '{"desktop":{"schemes":[]}}' },
  {
    service: 'deep-link',
    variable: 'VL_HARNESS_DEEP_LINK_SETTINGS',
    settings: '{"desktop":{"schemes":[7]}}',
  },
  { service: 'updater', variable: 'VL_HARNESS_UPDATER_SETTINGS', settings: '{}' },
  { service: 'updater', variable: 'VL_HARNESS_UPDATER_SETTINGS', settings: '{"endpoints":[],"pubkey":"x"}' },
])('$service settings $settings stop the start', async ({ variable, settings }) => {
  const copy = launch(harnessBinary, [], { ...host.env, [variable]: settings });
  const { code } = await copy.exited;
  expect(code).toBe(1);
  expect(copy.output()).toMatch(/^error while running Velmora Desktop: \S/m);
  expect(copy.output()).not.toMatch(/^ready$/m);
  expect(await visibleWindowsNamed(host.env, 'Velmora Desktop')).toEqual([]);
});

// A service whose settings are missing or malformed stops the start with the fatal start message,
// before any window exists.
import { expect, test } from 'vitest';
import { harnessBinary, launch, visibleWindowsNamed } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';

const env = useHostSuite();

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
  const copy = launch(harnessBinary, [], { ...env.host.env, [variable]: settings });
  const { code } = await copy.exited;
  expect(code).toBe(1);
  expect(copy.output()).toMatch(/^error while running Velmora Desktop: \S/m);
  expect(copy.output()).not.toMatch(/^ready$/m);
  expect(await visibleWindowsNamed(env.host.env, 'Velmora Desktop')).toEqual([]);
});

// The drive service going away and coming back, in the real host (WebKitGTK under Xvfb, through
// WebKitWebDriver), on the real desktop page: devsuite is stopped before a listing and before a rename
// and started again on the same data. Each says that Velmora Drive cannot be reached, loses nothing,
// and works again with Refresh or the next rename, in the same page. (Chromium stops it in the middle
// of each request, and of more of them: tests/browser/outages.test.js.)
import { expect, test } from 'vitest';
import { useHostSuite } from '../support/suite.js';
import { signInHost } from '../support/host_page.js';
import { webdriverKeys } from '../support/keyboard_tour.js';
import { eventually } from '../support/host.js';
import { passwordGrant } from '../support/auth.js';
import { profile } from '../support/paths.js';
import {
  UNREACHABLE,
  finderSelector,
  finderSettled,
  finderState,
  iconNames,
  refreshFinder,
  renameThroughMenu,
  toastState,
} from '../support/outage_steps.js';

const env = useHostSuite({ devsuite: true, session: true });

const openItem = (name) =>
  env.session.execute(
    `const item = [...document.querySelectorAll(arguments[0] + ' .f-it')].find((el) => el.querySelector('.f-nm').textContent === arguments[1]);
     item.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));`,
    [finderSelector, name],
  );

async function servedNames() {
  const tokens = await passwordGrant();
  const served = await fetch(`${profile.VL_API_BASE}/drive/v1/list`, {
    headers: { Authorization: `Bearer ${tokens.access_token}` },
  }).then((r) => r.json());
  return served.items.map((n) => n.name);
}

test('a listing and a rename without the service say so, lose nothing, and work again once it is back', async () => {
  await signInHost(env.session);
  const driver = webdriverKeys(env.session);
  await eventually(async () => (await driver.read(iconNames)).includes('Documents'), { what: 'the icons' });
  await env.session.execute(
    'window.__sameLoad = true; document.querySelector(\'.dock button[data-id="finder"]\').click();',
  );
  await finderSettled(driver);
  const icons = await driver.read(iconNames);

  await env.devsuite.halt({ crash: true });
  try {
    await openItem('Documents');
    await eventually(async () => (await driver.read(finderState, finderSelector))?.alert === UNREACHABLE, {
      what: 'the Finder saying the drive cannot be reached',
    });
  } finally {
    await env.devsuite.resume();
  }
  await refreshFinder(driver);
  await eventually(
    async () => (await driver.read(finderState, finderSelector))?.names.includes('Quarterly Plan.docx'),
    {
      what: 'the Documents listing after Refresh',
    },
  );
  await env.session.execute(`document.querySelector(arguments[0] + ' .f-back').click();`, [finderSelector]);
  await eventually(
    async () => (await driver.read(finderState, finderSelector))?.names.includes('Notes.txt'),
    {
      what: 'the Finder back at My Drive',
    },
  );

  await env.devsuite.halt({ crash: true });
  try {
    await renameThroughMenu(driver, 'Notes.txt', 'Notes for Monday.txt');
    await eventually(async () => (await driver.read(toastState))?.text === `Rename failed: ${UNREACHABLE}`, {
      what: 'the rename failure',
    });
  } finally {
    await env.devsuite.resume();
  }
  expect(await servedNames()).toContain('Notes.txt');
  expect(await driver.read(iconNames)).toEqual(icons);

  await renameThroughMenu(driver, 'Notes.txt', 'Notes for Monday.txt');
  await eventually(async () => (await driver.read(toastState))?.text === 'Renamed to Notes for Monday.txt', {
    what: 'the rename',
  });
  await eventually(
    async () => (await driver.read(finderState, finderSelector))?.names.includes('Notes for Monday.txt'),
    {
      what: 'the new name in the Finder',
    },
  );
  expect(await servedNames()).toContain('Notes for Monday.txt');

  expect(await env.session.execute('return window.__sameLoad === true;')).toBe(true);
});

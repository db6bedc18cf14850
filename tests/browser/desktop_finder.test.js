// The desktop with the Finder and a viewer, in Chromium against devsuite: the dock's Finder toggle,
// "Upload files…" while the Finder shows a sub-folder, and axe with a Finder, a viewer and an app
// window open.
import { beforeEach, expect, it } from 'vitest';
import { startUrl } from '../support/paths.js';
import { axeViolations } from '../support/axe.js';
import { demoAccount, passwordGrant, signInThroughForm } from '../support/auth.js';
import { useBrowserSuite } from '../support/suite.js';
import { chooseFromMenuBar, desktopReady } from './desktop_page.js';

const env = useBrowserSuite({ devsuite: true, browserEachTest: true, failOnPageErrors: true });
let page;

beforeEach(async () => {
  page = await env.newPage();
  await page.goto(startUrl);
  await signInThroughForm(page, demoAccount);
  await desktopReady(page);
});

const mainFinder = () => page.locator('#wins .win:has(.f-items)').first();
const appName = () => page.locator('.mb-app').textContent();

it('the dock toggles the main Finder; "Upload files…" from a sub-folder uploads into the root', async () => {
  const finderButton = page.locator('.dock-ul [data-id="finder"]');
  await finderButton.click();
  await mainFinder().waitFor();
  await expect.poll(() => finderButton.getAttribute('aria-label')).toBe('Finder (open)');
  await finderButton.click();
  await mainFinder().waitFor({ state: 'hidden' });
  await finderButton.click();
  await mainFinder().waitFor();

  // Open a folder from the desktop: the main Finder shows it, and the menu bar follows its title.
  await page.locator('.icons [data-folder]').filter({ hasText: 'Projects' }).dblclick();
  await expect.poll(appName).toBe('Projects');
  const chooser = page.waitForEvent('filechooser');
  await chooseFromMenuBar(page, '[data-m="file"]', 'Upload files…');
  const fileChooser = await chooser;
  await expect.poll(appName).toBe('My Drive');
  await fileChooser.setFiles({ name: 'from-menu.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
  const { access_token: token } = await passwordGrant();
  await expect
    .poll(async () => {
      const listing = await fetch(`${new URL(startUrl).origin}/api/drive/v1/list`, {
        headers: { Authorization: `Bearer ${token}` },
      }).then((r) => r.json());
      return listing.items.some((n) => n.name === 'from-menu.txt');
    })
    .toBe(true);
});

it('axe finds nothing with a Finder, a viewer and an app window open', async () => {
  await page.locator('.dock-ul [data-id="finder"]').click();
  await mainFinder().waitFor();
  await mainFinder().locator('.f-it[title="Notes.txt"]').dblclick();
  await page.locator('#wins .win').nth(1).waitFor();
  await chooseFromMenuBar(page, '.mb-user', 'Account');
  await page.locator('iframe[title="Account"]').waitFor();
  expect(await page.locator('#wins .win').count()).toBe(3);
  await page.mouse.move(700, 300);
  expect(await axeViolations(page)).toEqual([]);
  await page.screenshot({ path: '/tmp/vl-desktop-windows.png' });
});

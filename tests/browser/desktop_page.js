// Steps on the signed-in desktop shared by the browser tests: the account button, its menu and the
// menu bar's other menus, reached the way a user reaches them; devsuite's test switches.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// Resolves once the desktop has been built and has said so through the live region.
export async function desktopReady(page) {
  await page.locator('main.desk#desk .icons').waitFor();
  await page.waitForFunction(() => document.getElementById('live')?.textContent === 'Desktop ready');
}

// Opens a menu bar menu by its button and chooses the item with that label.
export async function chooseFromMenuBar(page, buttonSelector, label) {
  await page.locator(buttonSelector).click();
  await page.locator('.ctx').getByRole('menuitem', { name: label, exact: true }).click();
}

export async function signOutFromMenu(page) {
  await chooseFromMenuBar(page, '.menubar .mb-user', 'Sign out');
  await page.locator('main.login#desk').waitFor();
}

// The account menu's header: the display name and the email, as text.
export async function accountHeader(page) {
  await page.locator('.menubar .mb-user').click();
  const header = page.locator('.ctx .menu-h');
  const result = { name: await header.locator('b').textContent(), email: await header.locator('span').textContent() };
  await page.keyboard.press('Escape');
  return result;
}

// devsuite's test switches: one word in <data-dir>/switches/<name>; null takes the switch away.
export function setSwitch(suite, name, value) {
  const folder = path.join(suite.dataDir, 'switches');
  mkdirSync(folder, { recursive: true });
  if (value === null) rmSync(path.join(folder, name), { force: true });
  else writeFileSync(path.join(folder, name), value);
}

// The labels of the dock's buttons, in order.
export function dockLabels(page) {
  return page.locator('.dock-ul .dk').evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label')));
}

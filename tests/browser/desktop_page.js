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
  const result = {
    name: await header.locator('b').textContent(),
    email: await header.locator('span').textContent(),
  };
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
  return page
    .locator('.dock-ul .dk')
    .evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label')));
}

// Renames the demo drive's top-level node `name` to `newName` through the drive service, as the demo
// user, and returns its id.
export async function renameTopLevel(apiOrigin, token, name, newName) {
  const headers = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  const { items } = await (await fetch(`${apiOrigin}/api/drive/v1/list`, { headers })).json();
  const node = items.find((n) => n.name === name);
  const response = await fetch(`${apiOrigin}/api/drive/v1/nodes/${node.id}`, {
    method: 'PATCH',
    headers,
    body: JSON.stringify({ name: newName }),
  });
  if (!response.ok) throw new Error(`rename of ${name}: ${response.status}`);
  return node.id;
}

// A file name of over 200 characters, which fits no title bar, menu or notice.
export const LONG_NAME = `Minutes of the quarterly planning meeting with every decision, every open question and ${'every follow-up '.repeat(5)}that came out of it, kept for the record.txt`;

// Leaves at the demo drive's top level one picture (moved up from Photos), one PDF and two folders
// named to show the desktop's plain ordering; everything else goes to the Trash.
export async function shapeDriveForIcons(apiOrigin, token) {
  const api = (p, init = {}) =>
    fetch(`${apiOrigin}/api${p}`, {
      ...init,
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    }).then((r) => r.json());
  const { items } = await api('/drive/v1/list');
  const photos = items.find((n) => n.kind === 'folder' && n.name === 'Photos');
  const picture = (await api(`/drive/v1/list?parent=${photos.id}`)).items.find((n) => n.mime === 'image/png');
  await api(`/drive/v1/nodes/${picture.id}`, { method: 'PATCH', body: JSON.stringify({ parentId: null }) });
  const pdf = items.find((n) => n.mime === 'application/pdf');
  for (const node of items) {
    if (node.id !== pdf.id) await api(`/drive/v1/nodes/${node.id}/trash`, { method: 'POST', body: '{}' });
  }
  for (const name of ['Folder 9', 'Folder 10']) {
    await api('/drive/v1/folders', { method: 'POST', body: JSON.stringify({ name, parentId: null }) });
  }
}

// The catalogue is kept across sign-ins, so the dock can show the site's apps before this build's own
// load has settled; that load ends a frame after the launcher is mounted, with one more dock rebuild.
export async function catalogueSettled(page) {
  await page.locator('.mb-apps vl-apps.vla-portal').waitFor({ state: 'attached' });
  await page.evaluate(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))),
      ),
  );
  await page.locator('.dock-ul [data-app="mail"]').waitFor();
}

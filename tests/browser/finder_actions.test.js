// The Finder's menus and file actions in real Chromium against the real devsuite: the item and
// background menus, rename, star, new folder, the Trash's Put Back, a prompt left open at sign-out,
// hostile names in menus and notices, and accessibility of both menus.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import {
  heading,
  item,
  itemNames,
  makeFolder,
  menuLabels,
  openFinder,
  useFinderSuite,
  settled,
  toastText,
  viewSel,
} from './finder_page.js';

const suite = useFinderSuite();
let page;
const shots = process.env.VL_SHOTS_DIR;

const view = viewSel();

// Right-clicks an item, or the item area's background when no name is given.
async function menuOn(name) {
  if (name) await item(page, name).click({ button: 'right' });
  else {
    const box = await page.locator(`${view} .f-items`).boundingBox();
    await page.mouse.click(box.x + box.width - 10, box.y + box.height - 10, { button: 'right' });
  }
  await page.locator('.ctx').waitFor();
}

// force: a disabled entry is pressed as well, to see that it does nothing.
async function choose(label, { force = false } = {}) {
  await page.locator('.ctx[data-level="0"] > button', { hasText: label }).first().click({ force });
}

// Counts the drive requests of a method the page sends from now on.
function countRequests(method) {
  const seen = [];
  page.on('request', (r) => {
    if (r.method() === method && r.url().includes('/drive/v1/')) seen.push(r.url());
  });
  return seen;
}

describe('menus', () => {
  it('offers a file, a folder and the background their entries', async () => {
    page = await suite.openPage();
    await openFinder(page);
    await menuOn('Getting Started.pdf');
    expect(await menuLabels(page)).toEqual([
      'Open',
      'Open With',
      'Download',
      '-',
      'Rename…',
      'Remove from Starred',
      '-',
      'Move to…',
      'Move to Trash',
    ]);
    expect(await page.$eval(`${view} .f-it[aria-selected="true"]`, (e) => e.title)).toBe(
      'Getting Started.pdf',
    );
    if (shots) await page.screenshot({ path: `${shots}/finder-item-menu.png` });
    expect(await axeViolations(page)).toEqual([]);
    await page.keyboard.press('Escape');
    await menuOn('Documents');
    expect(await menuLabels(page)).toEqual([
      'Open',
      '-',
      'Rename…',
      'Remove from Starred',
      '-',
      'Move to…',
      'Move to Trash',
    ]);
    await page.keyboard.press('Escape');
    await menuOn(null);
    expect(await menuLabels(page)).toEqual([
      'New Folder…',
      'Upload Files…',
      '-',
      'View as List',
      'Sort By',
      'Refresh',
    ]);
    const disabled = await page.$$eval('.ctx button[aria-disabled="true"]', (els) => els.length);
    expect(disabled).toBe(0);
    if (shots) await page.screenshot({ path: `${shots}/finder-background-menu.png` });
    expect(await axeViolations(page)).toEqual([]);
    await choose('View as List');
    expect(await page.$eval(`${view} .f-items`, (el) => el.className)).toBe('f-items v-list');
    await menuOn(null);
    expect(await menuLabels(page)).toContain('View as Icons');
    await choose('View as Icons');
    await page.evaluate(() => localStorage.removeItem('vl-desktop-view'));
  });

  it('has no place for new folders or uploads in a section', async () => {
    page = await suite.openPage();
    await openFinder(page, { t: 'section', s: 'recent' });
    await menuOn(null);
    const disabled = await page.$$eval('.ctx button[aria-disabled="true"]', (els) =>
      els.map((e) => e.textContent),
    );
    expect(disabled).toEqual(['New Folder…', 'Upload Files…']);
    await choose('New Folder…', { force: true });
    expect(await page.locator('dialog.dlg').count()).toBe(0);
    expect(await page.locator('.ctx').count()).toBe(1);
    await page.keyboard.press('Escape');
    await page.locator(`${view} .f-new`).click();
    expect(await toastText(page)).toBe('Open a folder first.');
  });

  it('offers only Put Back in the Trash, where a double-click does nothing', async () => {
    page = await suite.openPage();
    const stamp = Date.now();
    const doomed = await makeFolder(page, `Bin ${stamp}`);
    await page.evaluate((id) => window.vl.drive.driveApi.trash(id), doomed.id);
    await openFinder(page, { t: 'section', s: 'trash' });
    await item(page, doomed.name).dblclick();
    await settled(page);
    expect(await heading(page)).toBe('Trash');
    await menuOn(doomed.name);
    expect(await menuLabels(page)).toEqual(['Put Back']);
    await choose('Put Back');
    expect(await toastText(page)).toBe('Restored');
    await page.waitForFunction(
      ([sel, name]) => ![...document.querySelectorAll(`${sel} .f-nm`)].some((n) => n.textContent === name),
      [view, doomed.name],
    );
    const root = await page.evaluate(() => window.vl.drive.driveApi.list(null));
    expect(root.items.map((n) => n.name)).toContain(doomed.name);
  });
});

describe('actions', () => {
  it('renames, and a rename to the same name sends nothing', async () => {
    page = await suite.openPage();
    const stamp = Date.now();
    await makeFolder(page, `Name ${stamp}`);
    await openFinder(page);
    const patches = countRequests('PATCH');
    await menuOn(`Name ${stamp}`);
    await choose('Rename…');
    const dialog = page.locator('dialog.dlg');
    expect(await dialog.locator('h2').textContent()).toBe(`Rename “Name ${stamp}”`);
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    expect(patches).toEqual([]);
    expect(await page.locator('#toast.show').count()).toBe(0);
    await menuOn(`Name ${stamp}`);
    await choose('Rename…');
    await page.locator('#dlg-i').fill(`Renamed ${stamp}`);
    await page.keyboard.press('Enter');
    expect(await toastText(page)).toBe(`Renamed to Renamed ${stamp}`);
    await page.waitForFunction(
      ([sel, name]) => [...document.querySelectorAll(`${sel} .f-nm`)].some((n) => n.textContent === name),
      [view, `Renamed ${stamp}`],
    );
    expect(patches).toHaveLength(1);
  });

  it('creates a new folder with its name trimmed', async () => {
    page = await suite.openPage();
    const parent = await makeFolder(page, `Parent ${Date.now()}`);
    await openFinder(page, { t: 'folder', id: parent.id });
    await page.locator(`${view} .f-new`).click();
    const dialog = page.locator('dialog.dlg');
    expect(await dialog.locator('h2').textContent()).toBe('New folder');
    expect(await page.locator('#dlg-i').inputValue()).toBe('untitled folder');
    expect(await dialog.locator('button.pri').textContent()).toBe('Create');
    await page.locator('#dlg-i').fill('   Trimmed name  ');
    await page.keyboard.press('Enter');
    expect(await toastText(page)).toBe('Created Trimmed name');
    await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .f-it`).length === 1, view);
    expect(await itemNames(page)).toEqual(['Trimmed name']);
  });

  it('stars and unstars, and the menu follows', async () => {
    page = await suite.openPage();
    const stamp = Date.now();
    await makeFolder(page, `Star ${stamp}`);
    await openFinder(page);
    // A starred item wears a star on its picture in both views and says so in its name.
    const starredItem = () => page.getByRole('option', { name: new RegExp(`^Starred Star ${stamp}\\b`) });
    const stars = () => page.locator(`${view} .f-it[title="Star ${stamp}"] .f-ic .star`).count();
    expect(await stars()).toBe(0);
    await menuOn(`Star ${stamp}`);
    await choose('Add to Starred');
    expect(await toastText(page)).toBe('Added to Starred');
    await settled(page);
    expect(await stars()).toBe(1);
    expect(await starredItem().count()).toBe(1);
    await page.locator(`${view} .f-vl`).click();
    expect(await stars()).toBe(1);
    expect(await starredItem().count()).toBe(1);
    await page.locator(`${view} .f-vg`).click();
    await menuOn(`Star ${stamp}`);
    expect(await menuLabels(page)).toContain('Remove from Starred');
    await page.keyboard.press('Escape');
    const starred = await page.evaluate(() => window.vl.drive.driveApi.section('starred'));
    expect(starred.items.map((n) => n.name)).toContain(`Star ${stamp}`);
  });

  it('shows hostile names in prompts and notices as text', async () => {
    page = await suite.openPage();
    const name = `<img src=x onerror="window.hacked=1"> "q" \u202Eevil ${Date.now()}`;
    await makeFolder(page, name);
    await openFinder(page);
    await menuOn(name);
    await choose('Rename…');
    expect(await page.locator('dialog.dlg h2').textContent()).toBe(`Rename “${name}”`);
    await page.keyboard.press('Escape');
    await menuOn(name);
    await choose('Move to Trash');
    expect(await toastText(page)).toBe(`Moved “${name}” to TrashUndo`);
    expect(
      await page.evaluate(() => [window.hacked, document.querySelectorAll('#toast img, dialog img').length]),
    ).toEqual([undefined, 0]);
  });

  it('takes a prompt away at once when prompts are closed, before its close event', async () => {
    page = await suite.openPage();
    await openFinder(page);
    await menuOn('Notes.txt');
    await choose('Rename…');
    await page.locator('dialog.dlg').waitFor();
    // The engine fires a dialog's close event a task after close(); the sign-in screen that follows a
    // sign-out is drawn before that task runs.
    const left = await page.evaluate(() => {
      window.vl.prompt.closePrompts();
      return document.querySelectorAll('dialog').length;
    });
    expect(left).toBe(0);
  });

  it('closes an open prompt at sign-out, as cancelled', async () => {
    page = await suite.openPage();
    await openFinder(page);
    const patches = countRequests('PATCH');
    await menuOn('Notes.txt');
    await choose('Rename…');
    await page.locator('dialog.dlg').waitFor();
    await page.locator('#dlg-i').fill('Changed.txt');
    await page.evaluate(() => window.vl.session.signOut());
    await page.locator('#le').waitFor();
    expect(await page.locator('dialog').count()).toBe(0);
    expect(patches).toEqual([]);
  });
});

// The Finder's order and its views kept true, in real Chromium against the real devsuite (a generated
// folder seeded into its store): sorting by each key both ways from the list header and from the
// background menu, folders first, without a new listing, remembered for new views; type-to-select with
// a pause that starts a new prefix; F2; two windows on one folder after a rename in one; an item dragged
// between two windows and onto a desktop folder icon; a rename on the desktop; Open in a second window.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import {
  desktopShown,
  drive,
  heading,
  item,
  itemNames,
  makeFolder,
  openFinder,
  selectedName,
  settled,
  toastText,
  useFinderSuite,
  viewSel,
} from './finder_page.js';
import { dragItemInPage } from './finder_drop.js';
import { SORT_STEPS, expectOrder, shownRowsInPage } from './finder_order.js';

const SORTED = 'Sorted';
const suite = useFinderSuite({ args: ['--seed-folder', `${SORTED}=24`] });
const shots = process.env.VL_SHOTS_DIR;
const view = viewSel();
const second = viewSel('finder-1');
let page;

const inPage = (fn, ...args) => page.evaluate(`(${fn.toString()})(...${JSON.stringify(args)})`);

// Counts the listings the page asks for from now on.
function countListings() {
  const seen = [];
  page.on('request', (r) => {
    if (/\/drive\/v1\/list\b/.test(r.url())) seen.push(r.url());
  });
  return seen;
}

async function openSorted(mode) {
  page = await suite.openPage();
  await page.evaluate((m) => {
    localStorage.setItem('vl-desktop-view', m);
    localStorage.removeItem('vl-desktop-sort');
  }, mode);
  const folder = (await drive(page, 'list', null)).items.find((n) => n.name === SORTED);
  const { items } = await drive(page, 'list', folder.id);
  await openFinder(page, { t: 'folder', id: folder.id });
  return { folder, items };
}

const ariaSorts = () =>
  page.$$eval(`${view} .f-lh [role="columnheader"]`, (els) =>
    els.map((e) => `${e.textContent.replace(/[▲▼]/, '')}:${e.getAttribute('aria-sort')}`),
  );

const headerLabel = { name: 'Name', modified: 'Modified', size: 'Size', kind: 'Kind' };

describe('sorting', () => {
  it('by each key both ways from the list header, folders first, without a new listing', async () => {
    const { items } = await openSorted('list');
    const listings = countListings();
    // Rows beyond the screen are drawn a frame later.
    const rows = async () => {
      await expect.poll(async () => (await inPage(shownRowsInPage, view, items)).length).toBe(items.length);
      return inPage(shownRowsInPage, view, items);
    };
    expectOrder(await rows(), 'name', 'asc', items.length);
    expect(await ariaSorts()).toEqual(['Name:ascending', 'Modified:none', 'Size:none', 'Kind:none']);
    // Each press of a new key sorts by it ascending; a second press turns it round.
    for (const [key, dir] of SORT_STEPS) {
      await page.locator(`${view} .f-lh button[data-sort="${key}"]`).click();
      expectOrder(await rows(), key, dir, items.length);
      const sorts = await ariaSorts();
      expect(sorts.filter((s) => !s.endsWith(':none'))).toEqual([
        `${headerLabel[key]}:${dir === 'asc' ? 'ascending' : 'descending'}`,
      ]);
      expect(await page.evaluate(() => localStorage.getItem('vl-desktop-sort'))).toBe(`${key}-${dir}`);
    }
    expect(listings).toEqual([]);
  });

  it('from the background menu in icon view, kept by a new view; a bad stored order is the name order', async () => {
    const { items } = await openSorted('grid');
    const listings = countListings();
    const choose = async (label) => {
      const box = await page.locator(`${view} .f-items`).boundingBox();
      await page.mouse.click(box.x + box.width - 10, box.y + box.height - 10, { button: 'right' });
      await page.locator('.ctx[data-level="0"] > button', { hasText: 'Sort By' }).click();
      const entries = page.locator('.ctx[data-level="1"] > button');
      const labels = await entries.allTextContents();
      await entries.filter({ hasText: label }).first().click();
      return labels;
    };
    expect(await choose('Size')).toEqual([
      '✓ Name',
      'Date Modified',
      'Size',
      'Kind',
      '✓ Ascending',
      'Descending',
    ]);
    expect(await choose('Descending')).toEqual([
      'Name',
      'Date Modified',
      '✓ Size',
      'Kind',
      '✓ Ascending',
      'Descending',
    ]);
    const rows = async (sel) => {
      await expect.poll(async () => (await inPage(shownRowsInPage, sel, items)).length).toBe(items.length);
      return inPage(shownRowsInPage, sel, items);
    };
    expectOrder(await rows(view), 'size', 'desc', items.length);
    expect(listings).toEqual([]);
    // A new view starts in the stored order; an order stored wrongly gives the name order.
    const folder = {
      t: 'folder',
      id: (await drive(page, 'list', null)).items.find((n) => n.name === SORTED).id,
    };
    await openFinder(page, folder, true);
    await settled(page, 'finder-1');
    expectOrder(await rows(second), 'size', 'desc', items.length);
    await page.evaluate(() => localStorage.setItem('vl-desktop-sort', 'size-sideways'));
    await openFinder(page, folder);
    expectOrder(await rows(view), 'name', 'asc', items.length);
  });

  it('leaves axe-core nothing to find with the header sorted', async () => {
    await openSorted('list');
    await page.locator(`${view} .f-lh button[data-sort="size"]`).click();
    await page.locator(`${view} .f-lh button[data-sort="size"]`).click();
    expect(await page.getAttribute(`${view} .f-lh [role="columnheader"]:nth-child(3)`, 'aria-sort')).toBe(
      'descending',
    );
    expect(await axeViolations(page, view)).toEqual([]);
    if (shots) await page.screenshot({ path: `${shots}/finder-list-sorted.png` });
  });
});

// A fresh folder holding folders of `names`, opened in the main Finder window in the name order (the
// pages of this file share their storage).
async function folderWith(label, names) {
  await page.evaluate(() => localStorage.removeItem('vl-desktop-sort'));
  const parent = await makeFolder(page, `${label} ${Date.now()}`);
  for (const name of names) await drive(page, 'mkdir', name, parent.id);
  await openFinder(page, { t: 'folder', id: parent.id });
  return parent;
}

const area = (sel = view) => page.locator(`${sel} .f-items`);

describe('type-to-select and F2', () => {
  it('selects by the letters typed, starts a new prefix after a pause, and F2 renames', async () => {
    page = await suite.openPage();
    await folderWith('Typing', ['Alpha', 'beta', 'Bêta 2', 'Éclair', 'Gamma']);
    await area().focus();
    await page.keyboard.type('b');
    expect(await selectedName(page)).toBe('beta');
    await page.keyboard.type('eta');
    expect(await selectedName(page)).toBe('beta');
    // The space keeps its own meaning on the item area: it opens and closes the preview pane.
    await page.keyboard.press('Space');
    expect(await page.getAttribute(`${view} .f-prev`, 'aria-pressed')).toBe('true');
    await page.keyboard.press('Space');
    // "betaecl" names nothing: the selection stays.
    await page.keyboard.type('ECL');
    expect(await selectedName(page)).toBe('beta');
    // The pause the feature is about: letters after it start a new prefix, case and accents aside.
    await page.waitForTimeout(1100);
    await page.keyboard.type('ECL');
    expect(await selectedName(page)).toBe('Éclair');
    await page.keyboard.press('F2');
    const dialog = page.locator('dialog.dlg');
    expect(await dialog.locator('h2').textContent()).toBe('Rename “Éclair”');
    await page.locator('#dlg-i').fill('Eclipse');
    await page.keyboard.press('Enter');
    expect(await toastText(page)).toBe('Renamed to Eclipse');
    await expect.poll(() => itemNames(page)).toEqual(['Alpha', 'beta', 'Bêta 2', 'Eclipse', 'Gamma']);
  });
});

describe('views stay true', () => {
  it('keeps two windows on one folder equal after a rename in one, with their selection', async () => {
    page = await suite.openPage();
    const parent = await folderWith('Twins', ['One', 'Three', 'Two']);
    await item(page, 'Two').click();
    await openFinder(page, { t: 'folder', id: parent.id }, true);
    await settled(page, 'finder-1');
    const listings = countListings();
    await item(page, 'One', 'finder-1').click();
    await page.keyboard.press('F2');
    await page.locator('#dlg-i').fill('Zero');
    await page.keyboard.press('Enter');
    await expect.poll(() => itemNames(page, 'finder-1')).toEqual(['Three', 'Two', 'Zero']);
    expect(await itemNames(page)).toEqual(['Three', 'Two', 'Zero']);
    expect(await selectedName(page)).toBe('Two');
    expect(await selectedName(page, 'finder-1')).toBe('Zero');
    // One listing of the folder for each window, none twice.
    expect(listings.filter((url) => url.includes(parent.id))).toHaveLength(2);
  });

  it('takes an item dragged to another window out of the first', async () => {
    page = await suite.openPage();
    const parent = await folderWith('Source', ['Moving', 'Staying']);
    const target = await makeFolder(page, `Target ${Date.now()}`);
    await openFinder(page, { t: 'folder', id: null }, true);
    await settled(page, 'finder-1');
    const drop = await inPage(dragItemInPage, view, 'Moving', `${second} .f-it[data-id="${target.id}"]`);
    expect(drop.accepted).toBe(true);
    expect(await toastText(page)).toBe(`Moved to ${target.name}`);
    await expect.poll(() => itemNames(page)).toEqual(['Staying']);
    expect((await drive(page, 'list', target.id)).items.map((n) => n.name)).toEqual(['Moving']);
    expect((await drive(page, 'list', parent.id)).items.map((n) => n.name)).toEqual(['Staying']);
  });

  it('follows a drop on a desktop folder icon and a rename on the desktop', async () => {
    page = await suite.openPage();
    const stamp = Date.now();
    const icon = await makeFolder(page, `Desk ${stamp}`);
    await makeFolder(page, `Dragged ${stamp}`);
    // The desktop draws its icons when the page starts.
    await page.reload();
    await desktopShown(page);
    await page.locator(`.icons [data-folder="${icon.id}"]`).waitFor();
    await openFinder(page);
    const drop = await inPage(
      dragItemInPage,
      view,
      `Dragged ${stamp}`,
      `.icons [data-folder="${icon.id}"]`,
      true,
    );
    expect(drop.accepted).toBe(true);
    expect(await toastText(page)).toBe('Moved');
    await expect.poll(async () => (await itemNames(page)).includes(`Dragged ${stamp}`)).toBe(false);
    expect((await drive(page, 'list', icon.id)).items.map((n) => n.name)).toEqual([`Dragged ${stamp}`]);

    // Renamed from the desktop icon's menu: the Finder's item and its own Rename prompt follow.
    await page
      .locator(`.icons [data-folder="${icon.id}"]`)
      .dispatchEvent('contextmenu', { clientX: 5, clientY: 5 });
    await page.locator('.ctx[data-level="0"] > button', { hasText: 'Rename…' }).click();
    await page.locator('#dlg-i').fill(`Renamed ${stamp}`);
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await itemNames(page)).includes(`Renamed ${stamp}`)).toBe(true);
    await item(page, `Renamed ${stamp}`).click();
    await page.keyboard.press('F2');
    expect(await page.locator('dialog.dlg h2').textContent()).toBe(`Rename “Renamed ${stamp}”`);
    await page.keyboard.press('Escape');
  });

  it('opens a folder from the item menu of a second window in that window', async () => {
    page = await suite.openPage();
    const parent = await folderWith('Opening', ['Inner']);
    await openFinder(page, { t: 'folder', id: parent.id }, true);
    await settled(page, 'finder-1');
    await item(page, 'Inner', 'finder-1').click({ button: 'right' });
    await page.locator('.ctx[data-level="0"] > button', { hasText: 'Open' }).first().click();
    await expect.poll(() => heading(page, 'finder-1')).toBe('Inner');
    expect(await page.locator(`${second} .f-back`).isDisabled()).toBe(false);
    // The main window stays where it was, behind.
    expect(await heading(page)).toBe(parent.name);
    expect(await page.locator('#wins .win.active').getAttribute('aria-labelledby')).toBe('wt-finder-1');
  });
});

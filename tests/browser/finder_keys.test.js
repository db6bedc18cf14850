// The Finder's keyboard in real Chromium against the real devsuite: every key of the item area, arrows
// at the grid's edges and across rows at several widths, Backspace at the root and below it, Trash keys
// with Undo, the ContextMenu key, and the search that starts 300 ms after the last key.
import { describe, expect, it } from 'vitest';
import {
  drive,
  heading,
  item,
  itemNames,
  makeFolder,
  menuLabels,
  openFinder,
  useFinderSuite,
  selectedName,
  settled,
  toastText,
  viewSel,
} from './finder_page.js';

const suite = useFinderSuite();
let page;

const view = viewSel();
const area = () => page.locator(`${view} .f-items`);

async function press(key) {
  await page.keyboard.press(key);
}

// A folder of `count` empty sub-folders named "Item 01" and so on, opened in the main Finder window.
async function folderOf(count, label) {
  const parent = await makeFolder(page, `${label} ${Date.now()}`);
  for (let i = 1; i <= count; i += 1) {
    await page.evaluate(
      ([n, p]) => window.vl.drive.driveApi.mkdir(n, p),
      [`Item ${String(i).padStart(2, '0')}`, parent.id],
    );
  }
  await openFinder(page, { t: 'folder', id: parent.id });
  return parent;
}

const selectedRect = () =>
  page.$eval(`${view} .f-it[aria-selected="true"]`, (e) => {
    const r = e.getBoundingClientRect();
    return { left: Math.round(r.left), top: Math.round(r.top) };
  });

describe('arrow keys', () => {
  it('select the first item without a selection and stop at the edges', async () => {
    page = await suite.openPage();
    await folderOf(7, 'Edges');
    await area().focus();
    await press('ArrowUp');
    expect(await selectedName(page)).toBe('Item 01');
    await press('ArrowLeft');
    expect(await selectedName(page)).toBe('Item 01');
    await press('ArrowRight');
    expect(await selectedName(page)).toBe('Item 02');
    const activedescendant = await area().getAttribute('aria-activedescendant');
    expect(await page.$eval(`#${activedescendant}`, (e) => e.title)).toBe('Item 02');
    // Down from the last row selects the last item; Up from the first row the first.
    for (let i = 0; i < 4; i += 1) await press('ArrowDown');
    expect(await selectedName(page)).toBe('Item 07');
    await press('ArrowRight');
    expect(await selectedName(page)).toBe('Item 07');
    for (let i = 0; i < 4; i += 1) await press('ArrowUp');
    expect(await selectedName(page)).toBe('Item 01');
    // The default action (scrolling the area) is suppressed.
    expect(await area().evaluate((el) => el.scrollTop)).toBe(0);
  });

  it.each([560, 700, 900, 400])('Down and Up keep the column in an item area %d px wide', async (width) => {
    page = await suite.openPage();
    await folderOf(14, `Columns ${width}`);
    // The window grows or shrinks so that the item area gets the width asked for; a narrow window's
    // sidebar narrows as well, so it takes another step or two.
    await page.evaluate(
      ([sel, w]) => {
        const items = document.querySelector(`${sel} .f-items`);
        const win = items.closest('.win');
        for (let step = 0; step < 3 && items.clientWidth !== w; step += 1) {
          win.style.width = `${win.offsetWidth + (w - items.clientWidth)}px`;
        }
      },
      [view, width],
    );
    expect(await area().evaluate((el) => el.clientWidth)).toBe(width);
    await item(page, 'Item 02').click();
    const start = await selectedRect();
    await press('ArrowDown');
    const below = await selectedRect();
    expect(below.left).toBe(start.left);
    expect(below.top).toBeGreaterThan(start.top);
    await press('ArrowUp');
    expect(await selectedName(page)).toBe('Item 02');
  });

  it('move one row at a time in the list', async () => {
    page = await suite.openPage();
    await page.evaluate(() => localStorage.setItem('vl-desktop-view', 'list'));
    await folderOf(3, 'List keys');
    await item(page, 'Item 01').click();
    await press('ArrowDown');
    expect(await selectedName(page)).toBe('Item 02');
    await press('ArrowUp');
    expect(await selectedName(page)).toBe('Item 01');
    await page.evaluate(() => localStorage.removeItem('vl-desktop-view'));
  });
});

describe('other keys', () => {
  it('Enter opens, Backspace goes up (not at the root), Space shows the preview pane', async () => {
    page = await suite.openPage();
    await openFinder(page);
    await area().focus();
    await press('Backspace');
    expect(await heading(page)).toBe('My Drive');
    expect(await page.$eval(`${view} .f-back`, (b) => b.disabled)).toBe(true);
    await item(page, 'Projects').click();
    await press('Enter');
    await settled(page);
    expect(await heading(page)).toBe('Projects');
    expect(await selectedName(page)).toBeNull();
    await press('ArrowRight');
    await press('Enter');
    await settled(page);
    expect(await heading(page)).toBe('Website');
    await press('Backspace');
    await settled(page);
    expect(await heading(page)).toBe('Projects');
    await press('Backspace');
    await settled(page);
    expect(await heading(page)).toBe('My Drive');
    expect(await page.$eval(`${view} .f-back`, (b) => b.disabled)).toBe(false);
    await press('Space');
    expect(await page.$eval(`${view} .f-prev`, (b) => b.getAttribute('aria-pressed'))).toBe('true');
    await press('Space');
    expect(await page.$eval(`${view} .f-prev`, (b) => b.getAttribute('aria-pressed'))).toBe('false');
  });

  it('Alt with an arrow is left to the window', async () => {
    page = await suite.openPage();
    await openFinder(page);
    await area().focus();
    await press('Alt+ArrowRight');
    expect(await selectedName(page)).toBeNull();
  });

  it('ContextMenu opens one item menu at the item, and nothing else', async () => {
    page = await suite.openPage();
    await openFinder(page);
    let engineMenus = 0;
    await page.exposeFunction('vlEngineMenu', () => {
      engineMenus += 1;
    });
    await page.evaluate(() =>
      document.addEventListener('contextmenu', () => window.vlEngineMenu(), { capture: true }),
    );
    await item(page, 'Notes.txt').click();
    await press('ContextMenu');
    await page.locator('.ctx').waitFor();
    expect(await page.locator('.ctx').count()).toBe(1);
    expect((await menuLabels(page))[0]).toBe('Open');
    expect(await menuLabels(page)).toContain('Download');
    const [itemRect, menuRect] = await page.evaluate((sel) => {
      const r = document.querySelector(`${sel} .f-it[aria-selected="true"]`).getBoundingClientRect();
      const m = document.querySelector('.ctx').getBoundingClientRect();
      return [
        [r.left, r.bottom],
        [m.left, m.top],
      ];
    }, view);
    expect(menuRect).toEqual([itemRect[0] + 20, itemRect[1]]);
    expect(engineMenus).toBe(0);
    await press('Escape');
    expect(await page.locator('.ctx').count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement.className)).toContain('f-items');
  });
});

describe('moving to the Trash from the keyboard', () => {
  it.each([
    ['Delete at the root', 'Delete', false],
    ['Command+Backspace at the root', 'Meta+Backspace', false],
    ['Command+Backspace in a sub-folder', 'Meta+Backspace', true],
  ])('%s trashes the selection and Undo puts it back', async (_, key, nested) => {
    page = await suite.openPage();
    const stamp = Date.now();
    const parent = nested ? await makeFolder(page, `Keys ${stamp}`) : null;
    const doomed = `Doomed ${stamp}`;
    await makeFolder(page, doomed, parent?.id ?? null);
    await openFinder(page, { t: 'folder', id: parent?.id ?? null });
    await item(page, doomed).click();
    await press(key);
    expect(await toastText(page)).toBe(`Moved “${doomed}” to TrashUndo`);
    await settled(page);
    await page.waitForFunction(
      ([sel, name]) => ![...document.querySelectorAll(`${sel} .f-nm`)].some((n) => n.textContent === name),
      [view, doomed],
    );
    expect(await heading(page)).toBe(parent ? parent.name : 'My Drive');
    await page.locator('#toast.show button', { hasText: 'Undo' }).click();
    await page.locator('#toast.show', { hasText: 'Restored' }).waitFor();
    await page.waitForFunction(
      ([sel, name]) => [...document.querySelectorAll(`${sel} .f-nm`)].some((n) => n.textContent === name),
      [view, doomed],
    );
    expect(await itemNames(page)).toContain(doomed);
  });

  it('in the Trash, Delete and Command+Backspace do nothing: its items can only be put back', async () => {
    page = await suite.openPage();
    const trashed = await makeFolder(page, `Trashed ${Date.now()}`);
    await drive(page, 'trash', trashed.id);
    await openFinder(page, { t: 'section', s: 'trash' });
    // Every call to move something to the Trash is counted; the key handler would make it at once.
    await page.evaluate(() => {
      const api = window.vl.drive.driveApi;
      const trash = api.trash;
      window.trashCalls = 0;
      api.trash = (...args) => {
        window.trashCalls += 1;
        return trash(...args);
      };
    });
    await item(page, trashed.name).click();
    await press('Delete');
    await press('Meta+Backspace');
    expect(await page.evaluate(() => window.trashCalls)).toBe(0);
    expect(await page.locator('#toast.show').count()).toBe(0);
    expect(await selectedName(page)).toBe(trashed.name);
    const { items } = await drive(page, 'section', 'trash');
    expect(items.map((n) => n.id)).toContain(trashed.id);
  });
});

describe('search', () => {
  it('starts one search 300 ms after the last of two keys, for both letters', async () => {
    page = await suite.openPage({
      beforeGoto: (p) => p.clock.install(),
    });
    await openFinder(page);
    const searches = [];
    page.on('request', (r) => {
      if (r.url().includes('/drive/v1/search')) searches.push(new URL(r.url()).searchParams.get('q'));
    });
    await page.clock.pauseAt(Date.now() + 1000);
    const field = page.locator(`${view} .f-q`);
    await field.pressSequentially('No');
    await page.clock.runFor(299);
    expect(searches).toEqual([]);
    await field.press('t');
    await page.clock.runFor(299);
    expect(searches).toEqual([]);
    await page.clock.runFor(1);
    await page.clock.resume();
    await settled(page);
    expect(searches).toEqual(['Not']);
    expect(await heading(page)).toBe('Search: Not');
    expect(await itemNames(page)).toContain('Notes.txt');
    expect(await page.$eval(`${view} .f-back`, (b) => b.disabled)).toBe(false);
  });

  it('empties the field when the view goes somewhere that is no search', async () => {
    page = await suite.openPage();
    await openFinder(page);
    const field = page.locator(`${view} .f-q`);
    await field.pressSequentially('notes');
    await expect.poll(() => heading(page)).toBe('Search: notes');
    await settled(page);
    await page.locator(`${view} .f-side [data-go="recent"]`).click();
    await expect.poll(() => heading(page)).toBe('Recent');
    expect(await field.inputValue()).toBe('');
    // Back to the search shows its results; the field is left to the user's next search.
    await page.locator(`${view} .f-back`).click();
    await expect.poll(() => heading(page)).toBe('Search: notes');
  });

  it('an empty or blank field starts nothing', async () => {
    page = await suite.openPage({ beforeGoto: (p) => p.clock.install() });
    await openFinder(page);
    const searches = [];
    page.on('request', (r) => {
      if (r.url().includes('/drive/v1/search')) searches.push(r.url());
    });
    await page.clock.pauseAt(Date.now() + 1000);
    await page.locator(`${view} .f-q`).fill('   ');
    await page.clock.runFor(1000);
    await page.locator(`${view} .f-q`).fill('');
    await page.clock.runFor(1000);
    expect(searches).toEqual([]);
    expect(await heading(page)).toBe('My Drive');
  });
});

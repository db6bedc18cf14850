// Several items at once in a Finder window, in real Chromium against the real devsuite, whose store is
// seeded with generated folders at start: Ctrl and Shift with clicks and keys, select all, the
// selection rectangle in both views, a batch trash with its one Undo and Put Back, moves of a selection
// by drag, by Ctrl+X and Ctrl+V and by the Move to… dialog, a move that devsuite refuses for one item,
// and axe-core with several items selected and with the dialog open.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import {
  drive,
  item,
  itemNames,
  menuLabels,
  openFinder,
  settled,
  useFinderSuite,
  viewSel,
} from './finder_page.js';
import { recordToastsInPage } from './finder_drop.js';
import { bandExpectedInPage, selectedTitlesInPage } from './finder_multi.js';

const suite = useFinderSuite({
  args: ['--seed-folder', 'Pick=12', '--seed-folder', 'Bin=8', '--seed-folder', 'Moves=30'],
});
const shots = process.env.VL_SHOTS_DIR;
const view = viewSel();
const area = `${view} .f-items`;
let page;

const inPage = (fn, ...args) => page.evaluate(`(${fn.toString()})(...${JSON.stringify(args)})`);
const selected = () => inPage(selectedTitlesInPage, view);
const activeName = () =>
  page.$eval(area, (el) => document.getElementById(el.getAttribute('aria-activedescendant'))?.title ?? null);
const toasts = () => page.evaluate(() => window.vlToasts);

async function folderNamed(name, parentId = null) {
  return (await drive(page, 'list', parentId)).items.find((n) => n.name === name);
}

async function namesIn(folderId) {
  return (await drive(page, 'list', folderId)).items.map((n) => n.name).sort();
}

// Opens the main Finder window in `mode` on the seeded folder `name`, with notices recorded.
async function openSeeded(name, mode = 'grid') {
  page = await suite.openPage();
  await page.evaluate((m) => localStorage.setItem('vl-desktop-view', m), mode);
  const folder = await folderNamed(name);
  await openFinder(page, { t: 'folder', id: folder.id });
  await inPage(recordToastsInPage);
  return folder;
}

async function shot(name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}` });
}

describe('selecting several items', () => {
  it('follows Ctrl and Shift with clicks and keys, select all and a background click', async () => {
    await openSeeded('Pick');
    const names = await itemNames(page);
    expect(names).toHaveLength(12);
    expect(await page.$eval(area, (el) => el.getAttribute('aria-multiselectable'))).toBe('true');

    // Shift+click with no anchor acts as a plain click.
    await item(page, names[3]).click({ modifiers: ['Shift'] });
    expect(await selected()).toEqual([names[3]]);
    await item(page, names[1]).click();
    await item(page, names[4]).click({ modifiers: ['Control'] });
    await item(page, names[6]).click({ modifiers: ['Control'] });
    expect(await selected()).toEqual([names[1], names[4], names[6]]);
    expect(await activeName()).toBe(names[6]);
    await item(page, names[4]).click({ modifiers: ['Control'] });
    expect(await selected()).toEqual([names[1], names[6]]);

    // The anchor is the last item Ctrl+clicked (here, taken out): Shift+click selects from it.
    await item(page, names[2]).click({ modifiers: ['Shift'] });
    expect(await selected()).toEqual(names.slice(2, 5));
    expect(await activeName()).toBe(names[2]);
    await page.keyboard.press('Shift+ArrowLeft');
    expect(await selected()).toEqual(names.slice(1, 5));
    await page.keyboard.press('Shift+End');
    expect(await selected()).toEqual(names.slice(4));
    await page.keyboard.press('Shift+Home');
    expect(await selected()).toEqual(names.slice(0, 5));

    // A plain arrow key goes back to one item, as before.
    await page.keyboard.press('ArrowRight');
    expect(await selected()).toEqual([names[1]]);

    await page.keyboard.press('Control+a');
    expect(await selected()).toEqual(names);
    expect(await page.evaluate(() => String(window.getSelection()))).toBe('');
    expect(await activeName()).toBe(names[1]);
    expect(await axeViolations(page, view)).toEqual([]);
    await shot('finder-multi-selected.png');
    await page.keyboard.press('Shift+ArrowDown');
    expect((await selected())[0]).toBe(names[0]);

    // A click on the background clears the selection.
    const box = await page.locator(area).boundingBox();
    await page.mouse.click(box.x + box.width - 20, box.y + box.height - 20);
    expect(await selected()).toEqual([]);
  });

  it('selects nothing with Ctrl+A in an empty folder, and a navigation clears the selection', async () => {
    await openSeeded('Pick');
    const names = await itemNames(page);
    await page.locator(area).focus();
    await page.keyboard.press('Control+a');
    expect((await selected()).length).toBe(12);
    await item(page, 'Folder 10').dblclick();
    await settled(page);
    await page.locator(area).focus();
    await page.keyboard.press('Control+a');
    expect(await page.evaluate(() => String(window.getSelection()))).toBe('');
    expect(await selected()).toEqual([]);
    await page.locator(`${view} .f-back`).click();
    await settled(page);
    expect(await itemNames(page)).toEqual(names);
    expect(await selected()).toEqual([]);
    expect(await toasts()).toEqual([]);
  });

  it.each(['grid', 'list'])('selects what a rectangle drawn in %s view touches; Shift adds', async (mode) => {
    await openSeeded('Pick', mode);
    const names = await itemNames(page);
    const box = await page.locator(area).boundingBox();
    const from = [box.x + box.width - 24, box.y + box.height - 12];
    const to = await item(page, names[mode === 'grid' ? 1 : 8]).boundingBox();
    const end = [to.x + to.width / 2, to.y + to.height / 2];
    await page.mouse.move(...from);
    await page.mouse.down();
    await page.mouse.move(...end, { steps: 6 });
    const expected = await inPage(bandExpectedInPage, view);
    expect(expected.length).toBeGreaterThan(1);
    await shot(`finder-band-${mode}.png`);
    await page.mouse.up();
    expect(await selected()).toEqual(expected);
    expect(await page.locator(`${area} .f-band`).count()).toBe(0);

    // With Shift held, a new rectangle adds to what is selected.
    await item(page, names[0]).click();
    await page.keyboard.down('Shift');
    await page.mouse.move(...from);
    await page.mouse.down();
    await page.mouse.move(...end, { steps: 6 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    expect(await selected()).toEqual([names[0], ...expected]);
  });
});

describe('actions on a selection', () => {
  it('trashes every selected item with one notice, and one Undo brings them all back', async () => {
    const bin = await openSeeded('Bin');
    const names = await itemNames(page);
    await item(page, names[0]).click();
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Delete');
    await expect.poll(() => itemNames(page)).toEqual([]);
    await page.locator('#toast.show button', { hasText: 'Undo' }).click();
    await expect.poll(() => itemNames(page)).toEqual(names);
    expect(await toasts()).toEqual(
      expect.arrayContaining([
        { text: 'Moved 8 items to Trash', bad: false },
        { text: 'Restored 8 items', bad: false },
      ]),
    );
    expect((await toasts()).filter((t) => t.bad)).toEqual([]);

    // Two of them to the Trash, then "Put Back" for both from there.
    await item(page, names[2]).click();
    await item(page, names[5]).click({ modifiers: ['Meta'] });
    await page.keyboard.press('Meta+Backspace');
    await expect.poll(() => itemNames(page)).toHaveLength(6);
    await page.locator(`${view} .f-side [data-go="trash"]`).click();
    await settled(page);
    await item(page, names[2]).click();
    await item(page, names[5]).click({ modifiers: ['Control'] });
    await item(page, names[5]).click({ button: 'right' });
    expect(await page.$$eval('.ctx[data-level="0"] > button', (b) => b.map((e) => e.textContent))).toEqual([
      'Put Back',
    ]);
    await page.locator('.ctx button', { hasText: 'Put Back' }).click();
    await expect.poll(() => namesIn(bin.id)).toEqual([...names].sort());
  });

  it('offers the menu of what applies to all of them, and stars them all', async () => {
    await openSeeded('Bin');
    const files = (await itemNames(page)).filter((n) => !n.startsWith('Folder'));
    await item(page, files[0]).click();
    await item(page, files[1]).click({ modifiers: ['Control'] });
    await item(page, files[1]).click({ button: 'right' });
    expect(await menuLabels(page)).toEqual(['Download', 'Add to Starred', '-', 'Move to…', 'Move to Trash']);
    expect(await axeViolations(page)).toEqual([]);
    await page.locator('.ctx button', { hasText: 'Add to Starred' }).click();
    await expect
      .poll(async () => (await toasts()).at(-1))
      .toEqual({ text: 'Added 2 items to Starred', bad: false });
    const starred = (await drive(page, 'section', 'starred')).items.map((n) => n.name);
    expect(starred).toEqual(expect.arrayContaining(files.slice(0, 2)));
    await item(page, files[1]).click({ button: 'right' });
    expect(await menuLabels(page)).toContain('Remove from Starred');
    await page.locator('.ctx button', { hasText: 'Remove from Starred' }).click();
    await expect.poll(async () => (await toasts()).at(-1)?.text).toBe('Removed 2 items from Starred');
  });
});

describe('moving a selection', () => {
  // Selects the items `picked` (names) with a click and Ctrl+clicks.
  async function pick(picked) {
    await item(page, picked[0]).click();
    for (const name of picked.slice(1)) await item(page, name).click({ modifiers: ['Control'] });
  }

  it('by a drag onto a folder, never onto one of the dragged folders', async () => {
    const moves = await openSeeded('Moves');
    const target = await folderNamed('Folder 10', moves.id);
    await pick(['Report 1.pdf', 'photo-2.jpg']);
    await item(page, 'photo-2.jpg').dragTo(item(page, 'Folder 10'));
    await expect.poll(() => namesIn(target.id)).toEqual(['Report 1.pdf', 'photo-2.jpg']);
    // The store has moved them before the view's reload and the toast have come: wait for those too.
    await expect.poll(() => itemNames(page)).not.toContain('photo-2.jpg');
    await expect
      .poll(async () => (await toasts()).at(-1))
      .toEqual({ text: 'Moved 2 items to Folder 10', bad: false });

    await pick(['Folder 20', 'Folder 30']);
    await item(page, 'Folder 30').dragTo(item(page, 'Folder 20'));
    await expect
      .poll(async () => (await toasts()).at(-1))
      .toEqual({
        text: "“Folder 20” can't be moved into itself.",
        bad: true,
      });
    expect(await itemNames(page)).toEqual(expect.arrayContaining(['Folder 20', 'Folder 30']));
  });

  it('by Ctrl+X and Ctrl+V, in another folder and on a selected folder', async () => {
    const moves = await openSeeded('Moves');
    const twenty = await folderNamed('Folder 20', moves.id);
    await pick(['Budget 3.xlsx', 'notes 4.txt']);
    await page.keyboard.press('Control+x');
    expect(await page.$$eval(`${area} .f-cut`, (els) => els.map((e) => e.title))).toEqual([
      'Budget 3.xlsx',
      'notes 4.txt',
    ]);
    await item(page, 'Folder 20').dblclick();
    await settled(page);
    await page.locator(area).focus();
    await page.keyboard.press('Control+v');
    await expect.poll(() => itemNames(page)).toEqual(['Budget 3.xlsx', 'notes 4.txt']);
    expect((await toasts()).at(-1)).toEqual({ text: 'Moved 2 items to Folder 20', bad: false });

    // The mark is forgotten once its items have moved; a new one goes onto the selected folder.
    await page.locator(`${view} .f-back`).click();
    await settled(page);
    await pick(['song 5.mp3']);
    await page.keyboard.press('Control+x');
    await item(page, 'Folder 20').click();
    await page.keyboard.press('Control+v');
    await expect.poll(() => namesIn(twenty.id)).toEqual(['Budget 3.xlsx', 'notes 4.txt', 'song 5.mp3']);
    await expect.poll(() => page.$$eval(`${area} .f-cut`, (els) => els.length)).toBe(0);
  });

  it('by the Move to… dialog, from the keyboard', async () => {
    const moves = await openSeeded('Moves');
    const thirty = await folderNamed('Folder 30', moves.id);
    await pick(['Clip 6.webm', 'Slides 7.pptx']);
    await page.keyboard.press('Shift+F10');
    await page.locator('.ctx button', { hasText: 'Move to…' }).click();
    const dialog = page.locator('dialog.mv-dlg');
    await dialog.locator('.mv-o').first().waitFor();
    expect(await dialog.locator('h2').textContent()).toBe('Move 2 items to…');
    expect(await page.evaluate(() => document.activeElement.className)).toBe('mv-list');
    expect(await axeViolations(page)).toEqual([]);
    await shot('finder-move-dialog.png');
    // Down the list to Folder 30 and Enter.
    for (let i = 0; i < 100; i += 1) {
      const current = await dialog.locator('.mv-o[aria-selected="true"]').textContent();
      if (current === 'Folder 30') break;
      await page.keyboard.press('ArrowDown');
    }
    await page.keyboard.press('Enter');
    await expect.poll(() => namesIn(thirty.id)).toEqual(['Clip 6.webm', 'Slides 7.pptx']);
    await expect
      .poll(async () => (await toasts()).at(-1))
      .toEqual({ text: 'Moved 2 items to Folder 30', bad: false });
    expect(await dialog.count()).toBe(0);

    // Escape cancels the dialog, moves nothing and gives the focus back to the item area; the window
    // stays open.
    await item(page, 'Folder 20').click();
    await page.keyboard.press('Shift+F10');
    await page.locator('.ctx button', { hasText: 'Move to…' }).click();
    await dialog.locator('.mv-o').first().waitFor();
    expect(await dialog.locator('h2').textContent()).toBe('Move “Folder 20” to…');
    // A folder is never offered as a place to move itself to.
    expect(await dialog.locator('.mv-o', { hasText: 'Folder 20' }).count()).toBe(0);
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog.count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement.classList.contains('f-items'))).toBe(true);
    expect(await page.locator(view).count()).toBe(1);
  });

  it('to the Trash by a drag of the selection onto the sidebar’s Trash', async () => {
    const moves = await openSeeded('Moves');
    await pick(['Budget 13.xlsx', 'Budget 23.xlsx']);
    await item(page, 'Budget 23.xlsx').dragTo(page.locator(`${view} .f-side [data-go="trash"]`));
    await expect.poll(async () => (await toasts()).at(-1)?.text).toBe('Moved 2 items to Trash');
    const left = await namesIn(moves.id);
    expect([left.includes('Budget 13.xlsx'), left.includes('Budget 23.xlsx')]).toEqual([false, false]);
  });

  it('reports the one item devsuite refuses, once, and keeps the rest moved', async () => {
    const moves = await openSeeded('Moves');
    const target = await folderNamed('Folder 10', moves.id);
    // An item of that name waits in the target already; the name holds markup, which must stay text.
    const hostile = '<img src=x onerror=window.vlHacked=1>.txt';
    const draft = (await drive(page, 'list', moves.id)).items.find((n) => n.name === 'Draft 9.docx');
    await drive(page, 'rename', draft.id, hostile);
    await drive(page, 'mkdir', hostile, target.id);
    await page.locator(`${view} .f-path button`).last().click();
    await settled(page);
    await pick(['archive-8.zip', hostile, 'Report 11.pdf']);
    await item(page, 'Report 11.pdf').dragTo(item(page, 'Folder 10'));
    await expect.poll(async () => (await toasts()).at(-1)?.bad).toBe(true);
    const reported = (await toasts()).filter((t) => t.bad);
    expect(reported).toHaveLength(1);
    expect(reported[0].text).toBe(
      `Moved 2 items to Folder 10. Not done: “${hostile}” (An item named "${hostile}" already exists in this folder.).`,
    );
    expect(await namesIn(target.id)).toEqual(expect.arrayContaining(['archive-8.zip', 'Report 11.pdf']));
    expect(await itemNames(page)).toContain(hostile);
    expect(
      await page.evaluate(() => [window.vlHacked, document.querySelectorAll('#toast img').length]),
    ).toEqual([undefined, 0]);
  });
});

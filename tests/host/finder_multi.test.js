// Several items at once in a Finder window of the real host (WebKitGTK under Xvfb) against the real
// devsuite, seeded with generated folders: clicks with Ctrl and Shift and the selection rectangle with
// the real pointer, keys typed on the X display, a batch trash with its one Undo, moves of a selection by
// drag, by Ctrl+X and Ctrl+V and by the Move to… dialog, one item refused by devsuite, and axe-core with
// several items selected and with the dialog open.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { eventually, xdotool } from '../support/host.js';
import { hostScreenshot } from '../support/host_page.js';
import { dragItemInPage, recordToastsInPage } from '../browser/finder_drop.js';
import { bandExpectedInPage, selectedTitlesInPage } from '../browser/finder_multi.js';
import { realPointer } from './real_pointer.js';
import { hostSettled, hostView as view, openHostFinder, startFinderHost } from './finder_host.js';

vi.setConfig({ testTimeout: 300000, hookTimeout: 300000 });
const area = `${view} .f-items`;
const shots = process.env.VL_SHOTS_DIR;
let parts;
let session;
let pointer;

const js = (body, ...args) => session.execute(body, args);
const inPage = (fn, ...args) => js(`return (${fn.toString()})(...arguments);`, ...args);
const selected = () => inPage(selectedTitlesInPage, view);
const names = () => js(`return [...document.querySelectorAll('${area} .f-it')].map((e) => e.title);`);
const toasts = () => js('return window.vlToasts;');
const settled = () => hostSettled(session);
const env = () => parts.host.env;

// Key presses on the X display, each waited for until the page has seen its keys released (a chord
// releases each of its keys).
async function keys(...names_) {
  for (const name of names_) {
    const before = await js('return window.vlKeyups;');
    await xdotool(env(), 'key', name);
    const released = name.split('+').length;
    await eventually(async () => (await js('return window.vlKeyups;')) >= before + released, {
      what: `the page seeing ${name}`,
    });
  }
}

// The centre of the item named `name`, in the page's coordinates, scrolled into view first: only the
// rows near the view are drawn, so the area is walked down from the top until the item is in view.
const itemCentre = (name) =>
  js(
    `const area = document.querySelector('${area}');
     const find = () => [...area.querySelectorAll('.f-it')].find((i) => i.title === arguments[0] && !i.style.position);
     const box = area.getBoundingClientRect();
     const inView = (e) => { const r = e.getBoundingClientRect(); return r.top >= box.top && r.bottom <= box.bottom; };
     const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
     return (async () => {
       let e = find();
       if (!e || !inView(e)) {
         area.scrollTop = 0;
         await frame();
         for (let k = 0; k < 100 && !((e = find()) && inView(e)); k += 1) {
           if (e) e.scrollIntoView({ block: 'nearest' }); else area.scrollTop += area.clientHeight / 2;
           await frame();
         }
       }
       const r = e.getBoundingClientRect();
       return [r.left + r.width / 2, r.top + r.height / 2];
     })();`,
    name,
  );

// Runs in the page: from now on window.vlInput lists the pointer presses and clicks the item area
// sees, for a failure to tell what arrived.
function recordInputInPage() {
  window.vlInput = [];
  window.vlKeyups = 0;
  if (window.vlInputHooked) return;
  window.vlInputHooked = true;
  // On the document, ahead of the item area's own listeners, which stop some of these events.
  const note = (type) => (e) =>
    window.vlInput.push(
      `${type}:${e.target.closest?.('.f-it')?.title ?? e.target.className}:${e.shiftKey}:${e.ctrlKey}`,
    );
  for (const type of ['pointerdown', 'pointerup', 'click']) document.addEventListener(type, note(type), true);
  document.addEventListener('pointermove', (e) => (window.vlLastMove = [e.clientX, e.clientY]), true);
  document.addEventListener('keyup', () => (window.vlKeyups += 1), true);
}
const input = () => js('return window.vlInput;');
// X input reaches the page a moment after xdotool returns: waits until the page has seen `count`
// events of `type` since the folder was opened.
const seen = (type, count) =>
  eventually(async () => (await input()).filter((e) => e.startsWith(`${type}:`)).length >= count, {
    what: `${count} ${type} events`,
  });
const movedTo = ([x, y]) =>
  eventually(
    async () => {
      const at = await js('return window.vlLastMove;');
      return at && Math.abs(at[0] - x) < 2 && Math.abs(at[1] - y) < 2;
    },
    { what: 'the pointer’s last move' },
  );

// A real click on the item named `name`, with `modifier` ("ctrl", "shift") held.
async function clickItem(name, modifier = null) {
  const clicks = (await input()).filter((e) => e.startsWith('click:')).length;
  await pointer.moveTo(...(await itemCentre(name)));
  if (modifier) await xdotool(env(), 'keydown', modifier);
  await xdotool(env(), 'click', '1');
  if (modifier) await xdotool(env(), 'keyup', modifier);
  await seen('click', clicks + 1);
}

async function listOf(folderId) {
  return js(
    `return window.vl.drive.driveApi.list(arguments[0]).then((r) => r.items.map((n) => ({ id: n.id, name: n.name, kind: n.kind })));`,
    folderId,
  );
}
const folderIn = async (name, parentId = null) => (await listOf(parentId)).find((n) => n.name === name);
const namesIn = async (folderId) => (await listOf(folderId)).map((n) => n.name).sort();

async function openSeeded(name, mode = 'grid') {
  await js(`localStorage.setItem('vl-desktop-view', arguments[0]);`, mode);
  const folder = await folderIn(name);
  await openHostFinder(session, { t: 'folder', id: folder.id });
  // The notices are recorded from the first folder on (the recorder observes the page once).
  if (await js('return Array.isArray(window.vlToasts);')) await js('window.vlToasts = [];');
  else await inPage(recordToastsInPage);
  await inPage(recordInputInPage);
  return folder;
}

beforeAll(async () => {
  parts = await startFinderHost({
    devsuiteArgs: ['--seed-folder', 'Pick=12', '--seed-folder', 'Bin=8', '--seed-folder', 'Moves=30'],
  });
  session = parts.session;
  pointer = await realPointer(js, env());
});

afterAll(async () => {
  await parts?.stop();
});

describe('selecting several items in the host', () => {
  it('follows real clicks with Ctrl and Shift, Shift with arrows, Ctrl+A and a background click', async () => {
    await openSeeded('Pick');
    const all = await names();
    await clickItem(all[3], 'shift');
    expect(await selected(), (await input()).join(' ')).toEqual([all[3]]);
    await clickItem(all[1]);
    await clickItem(all[4], 'ctrl');
    await clickItem(all[6], 'ctrl');
    expect(await selected()).toEqual([all[1], all[4], all[6]]);
    await clickItem(all[2], 'shift');
    expect(await selected()).toEqual(all.slice(2, 7));
    await keys('shift+Right');
    expect(await selected()).toEqual(all.slice(3, 7));
    await keys('Left');
    expect(await selected()).toEqual([all[2]]);
    await keys('ctrl+a');
    expect(await selected()).toEqual(all);
    expect(await js('return String(window.getSelection());')).toBe('');
    expect(await axeViolations(session, view)).toEqual([]);
    if (shots) await hostScreenshot(session, `${shots}/host-finder-multi-selected.png`);
    await keys('shift+End');
    expect(await selected()).toEqual(all);
    const box = await js(`const r = document.querySelector('${area}').getBoundingClientRect();
      return [r.right - 20, r.bottom - 20];`);
    const clicks = (await input()).filter((e) => e.startsWith('click:')).length;
    await pointer.moveTo(...box);
    await xdotool(env(), 'click', '1');
    await seen('click', clicks + 1);
    expect(await selected()).toEqual([]);
  });

  it.each(['grid', 'list'])(
    'selects what a rectangle drawn with the real pointer touches in %s view',
    async (mode) => {
      await openSeeded('Pick', mode);
      const all = await names();
      const from = await js(`const r = document.querySelector('${area}').getBoundingClientRect();
      return [r.right - 24, r.bottom - 12];`);
      const to = await itemCentre(all[mode === 'grid' ? 1 : 8]);
      await pointer.moveTo(...from);
      await pointer.down();
      for (let step = 1; step <= 6; step += 1)
        await pointer.moveTo(
          from[0] + ((to[0] - from[0]) * step) / 6,
          from[1] + ((to[1] - from[1]) * step) / 6,
        );
      await movedTo(to.map(Math.round));
      const expected = await inPage(bandExpectedInPage, view);
      await pointer.up();
      await seen('pointerup', 1);
      expect(expected.length, `${(await input()).join(' ')} ${from} ${to}`).toBeGreaterThan(1);
      await eventually(async () => JSON.stringify(await selected()) === JSON.stringify(expected), {
        what: 'the rectangle’s selection',
      });
    },
  );
});

describe('actions on a selection in the host', () => {
  it('trashes the selection with one notice and brings it all back with one Undo', async () => {
    await openSeeded('Bin');
    const all = await names();
    await clickItem(all[0]);
    await keys('ctrl+a', 'Delete');
    await eventually(async () => (await names()).length === 0, { what: 'the emptied folder' });
    await js(`document.querySelector('#toast.show button').click();`);
    await eventually(async () => (await names()).length === all.length, { what: 'the restored items' });
    expect(await toasts()).toEqual(
      expect.arrayContaining([
        { text: 'Moved 8 items to Trash', bad: false },
        { text: 'Restored 8 items', bad: false },
      ]),
    );
  });

  it('moves a selection by a drag, by Ctrl+X and Ctrl+V and by the Move to… dialog', async () => {
    const moves = await openSeeded('Moves');
    const ten = await folderIn('Folder 10', moves.id);
    const twenty = await folderIn('Folder 20', moves.id);
    const thirty = await folderIn('Folder 30', moves.id);

    await clickItem('Report 1.pdf');
    await clickItem('photo-2.jpg', 'ctrl');
    await itemCentre('Folder 10');
    const drop = await inPage(dragItemInPage, view, 'photo-2.jpg', `${area} .f-it[title="Folder 10"]`);
    expect(drop.accepted).toBe(true);
    await eventually(async () => (await namesIn(ten.id)).length === 2, { what: 'the dragged items' });
    expect(await namesIn(ten.id)).toEqual(['Report 1.pdf', 'photo-2.jpg']);
    await settled();

    await clickItem('Budget 3.xlsx');
    await clickItem('notes 4.txt', 'ctrl');
    await keys('ctrl+x');
    expect(await js(`return [...document.querySelectorAll('${area} .f-cut')].map((e) => e.title);`)).toEqual([
      'Budget 3.xlsx',
      'notes 4.txt',
    ]);
    await clickItem('Folder 20');
    await keys('ctrl+v');
    await eventually(async () => (await namesIn(twenty.id)).length === 2, { what: 'the pasted items' });
    await settled();

    await clickItem('Clip 6.webm');
    await clickItem('Slides 7.pptx', 'ctrl');
    await keys('shift+F10');
    await js(
      `[...document.querySelectorAll('.ctx button')].find((b) => b.textContent === 'Move to…').click();`,
    );
    await eventually(() => js(`return document.querySelectorAll('dialog.mv-dlg .mv-o').length > 0;`), {
      what: 'the Move to… dialog',
    });
    expect(await js('return document.activeElement.className;')).toBe('mv-list');
    expect(await axeViolations(session)).toEqual([]);
    if (shots) await hostScreenshot(session, `${shots}/host-finder-move-dialog.png`);
    for (let i = 0; i < 100; i += 1) {
      const current = await js(`return document.querySelector('.mv-o[aria-selected="true"]').textContent;`);
      if (current === 'Folder 30') break;
      await keys('Down');
    }
    await keys('Return');
    await eventually(async () => (await namesIn(thirty.id)).length === 2, {
      what: 'the items moved by dialog',
    });
    expect(await namesIn(thirty.id)).toEqual(['Clip 6.webm', 'Slides 7.pptx']);
    expect((await toasts()).filter((t) => t.bad)).toEqual([]);
  });

  it('reports the one item devsuite refuses, once, with the rest moved', async () => {
    const moves = await openSeeded('Moves');
    const ten = await folderIn('Folder 10', moves.id);
    await js(`return window.vl.drive.driveApi.mkdir('archive-8.zip', arguments[0]);`, ten.id);
    await clickItem('archive-8.zip');
    await clickItem('Draft 9.docx', 'ctrl');
    await clickItem('Report 11.pdf', 'ctrl');
    await itemCentre('Folder 10');
    await inPage(dragItemInPage, view, 'Draft 9.docx', `${area} .f-it[title="Folder 10"]`);
    await eventually(async () => (await toasts()).some((t) => t.bad), { what: 'the failure notice' });
    const reported = (await toasts()).filter((t) => t.bad);
    expect(reported, JSON.stringify(await toasts())).toEqual([
      {
        text: 'Moved 2 items to Folder 10. Not done: “archive-8.zip” (An item named "archive-8.zip" already exists in this folder.).',
        bad: true,
      },
    ]);
    expect(await namesIn(ten.id)).toEqual(expect.arrayContaining(['Draft 9.docx', 'Report 11.pdf']));
  });
});

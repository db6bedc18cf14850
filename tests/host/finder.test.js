// Finder windows in the real host (WebKitGTK under Xvfb) against the real devsuite: the main paths of
// browsing, keys typed on the X display, the ContextMenu key, both view modes, Trash with Undo, a
// hostile name, sorting from the list header, type-to-select and F2, and two windows on one folder. The
// Finder module is served by devsuite from a copy of its site folder, on the suite's own origin, so the
// page signs in as the desktop page does.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { eventually, xdotool } from '../support/host.js';
import { pressKey } from '../support/host_page.js';
import { hostSettled, hostView as view, openHostFinder, startFinderHost } from './finder_host.js';
import { axeViolations } from '../support/axe.js';
import { SORT_STEPS, expectOrder, shownRowsInPage } from '../browser/finder_order.js';

let parts;
let session;
const shots = process.env.VL_SHOTS_DIR;

beforeAll(async () => {
  parts = await startFinderHost();
  session = parts.session;
  await openHostFinder(session, { t: 'folder', id: null });
});

afterAll(async () => {
  await parts?.stop();
});

const settled = () => hostSettled(session);

const state = () =>
  session.execute(`const v = document.querySelector('${view}');
    const sel = v.querySelector('.f-it[aria-selected="true"]');
    return { heading: v.querySelector('.f-name').textContent,
      names: [...v.querySelectorAll('.f-it .f-nm')].map((e) => e.textContent),
      selected: sel ? sel.title : null, mode: v.querySelector('.f-items').className,
      menu: [...document.querySelectorAll('.ctx[data-level="0"] > button')].map((b) => b.firstChild.textContent),
      menus: document.querySelectorAll('.ctx').length,
      toast: document.querySelector('#toast.show')?.textContent ?? null };`);

// Real key presses on the X display, with the item area focused.
async function keys(...names) {
  await session.execute(`document.querySelector('${view} .f-items').focus();`);
  for (const name of names) await xdotool(parts.host.env, 'key', name);
}

async function screenshot(name) {
  if (!shots) return;
  writeFileSync(path.join(shots, name), await session.screenshot());
}

test('the root lists folders first, in the locale order, with the sidebar and title', async () => {
  const { heading, names } = await state();
  expect(heading).toBe('My Drive');
  const expected = await session.execute(`const c = new Intl.Collator(undefined, { numeric: true });
    const folders = ['Documents', 'Music', 'Photos', 'Projects'];
    const files = ['Getting Started.pdf', 'Notes.txt', 'Old Photos.zip', 'backup.vlmr', 'Welcome.webm'];
    return [...folders.sort(c.compare), ...files.sort(c.compare)];`);
  expect(names).toEqual(expected);
  expect(
    await session.execute(
      'return document.querySelector(\'section[aria-labelledby="wt-finder"] .win-title\').textContent;',
    ),
  ).toBe('My Drive');
  await screenshot('host-finder-grid.png');
});

test('keys typed on the display select, open, go up and open the item menu once', async () => {
  await keys('Right');
  expect((await state()).selected).toBe('Documents');
  await keys('Right', 'Down');
  const { selected, names } = await state();
  // Down moves by the columns the grid draws, from the third item.
  const columns = await session.execute(
    `return getComputedStyle(document.querySelector('${view} .f-items')).gridTemplateColumns.split(' ').length;`,
  );
  expect(selected).toBe(names[Math.min(names.length - 1, 1 + columns)]);
  await session.execute(`document.querySelector('${view} .f-it[title="Projects"]').click();`);
  await keys('Return');
  await settled();
  expect((await state()).heading).toBe('Projects');
  await keys('BackSpace');
  await settled();
  expect((await state()).heading).toBe('My Drive');
  await session.execute(`document.querySelector('${view} .f-it[title="Notes.txt"]').click();`);
  await keys('Menu');
  await eventually(async () => (await state()).menus === 1, { what: 'the item menu' });
  const opened = await state();
  expect(opened.menu[0]).toBe('Open');
  expect(opened.menu).toContain('Download');
  await screenshot('host-finder-menu.png');
  // Escape goes to the menu, which has the focus: the item area's window would take it as a close.
  await xdotool(parts.host.env, 'key', 'Escape');
  await eventually(async () => (await state()).menus === 0, { what: 'the menu closed' });
});

test('the list view shows its columns and is stored', async () => {
  await session.execute(`document.querySelector('${view} .f-vl').click();`);
  const { mode } = await state();
  expect(mode).toBe('f-items v-list');
  const row = await session.execute(`const r = document.querySelector('${view} .f-it[title="Documents"]');
    return [r.querySelector('.f-sz').textContent, r.querySelector('.f-kd').textContent, r.offsetHeight,
      localStorage.getItem('vl-desktop-view')];`);
  expect(row).toEqual(['—', 'Folder', 30, 'list']);
  await screenshot('host-finder-list.png');
  await session.execute(`document.querySelector('${view} .f-vg').click();`);
});

test('Delete moves the selection to the Trash and Undo puts it back; a hostile name stays text', async () => {
  const name = `<img src=x onerror="window.hacked=1"> \u202Eevil ${Date.now()}`;
  await session.executeAsync(
    `const done = arguments[1];
     window.vl.drive.driveApi.mkdir(arguments[0], null).then(() => done(true), (e) => done(e.message));`,
    [name],
  );
  await session.execute(`document.querySelector('${view} .f-side [data-go="root"]').click();`);
  await settled();
  expect((await state()).names).toContain(name);
  await session.execute(
    `[...document.querySelectorAll('${view} .f-it')].find((e) => e.title === arguments[0]).click();`,
    [name],
  );
  await keys('Delete');
  await eventually(async () => (await state()).toast === `Moved “${name}” to TrashUndo`, {
    what: 'the Trash notice',
  });
  await settled();
  await eventually(async () => !(await state()).names.includes(name), { what: 'the item gone' });
  await session.execute(`document.querySelector('#toast.show button').click();`);
  await eventually(async () => (await state()).toast === 'Restored', { what: 'the Undo' });
  await eventually(async () => (await state()).names.includes(name), { what: 'the item back' });
  expect(
    await session.execute('return [window.hacked, document.querySelectorAll(".finder img").length];'),
  ).toEqual([null, 0]);
});

test('in the Trash, Delete and Command+Backspace do nothing: its items can only be put back', async () => {
  const name = `Trashed ${Date.now()}`;
  const id = await session.executeAsync(
    `const done = arguments[1]; const api = window.vl.drive.driveApi;
     api.mkdir(arguments[0], null)
       .then(() => api.list(null))
       .then(({ items }) => items.find((n) => n.name === arguments[0]).id)
       .then((made) => api.trash(made).then(() => done(made)))
       .catch((e) => done('failed: ' + e.message));`,
    [name],
  );
  expect(id).not.toMatch(/^failed/);
  await session.execute(`document.querySelector('${view} .f-side [data-go="trash"]').click();`);
  await settled();
  expect((await state()).names).toContain(name);
  // Every call that would move something to the Trash is counted, and every key that reaches the
  // item area is noted with its Command key, so that the keys are known to have arrived.
  await session.execute(`const api = window.vl.drive.driveApi; const trash = api.trash;
    window.trashCalls = 0; window.keysSeen = [];
    api.trash = (...args) => { window.trashCalls += 1; return trash(...args); };
    document.querySelector('${view} .f-items').addEventListener('keydown',
      (e) => window.keysSeen.push(e.key + (e.metaKey ? ':meta' : '')), { capture: true });`);
  await session.execute(
    `[...document.querySelectorAll('${view} .f-it')].find((e) => e.title === arguments[0]).click();`,
    [name],
  );
  await keys('Delete');
  // The display's keyboard has no Command key that the engine takes for one; WebDriver's has.
  await pressKey(session, 'Meta+Backspace');
  await eventually(async () => (await session.execute('return window.keysSeen.length;')) >= 2, {
    what: 'both keys',
  });
  const { seen, calls } = await session.execute(
    'return { seen: window.keysSeen, calls: window.trashCalls };',
  );
  expect(seen).toEqual(expect.arrayContaining(['Delete', 'Backspace:meta']));
  expect(calls).toBe(0);
  const after = await state();
  // The notice of the test before may still be up; none of this one's.
  expect(after.toast ?? '').not.toMatch(/Trash/);
  expect(after.selected).toBe(name);
  const trashed = await session.executeAsync(
    `const done = arguments[1]; window.vl.drive.driveApi.section('trash').then((r) => done(r.items.some((n) => n.id === arguments[0])));`,
    [id],
  );
  expect(trashed).toBe(true);
});

test('starred items wear a star in both views, and the word before their name', async () => {
  await session.execute(`document.querySelector('${view} .f-side [data-go="root"]').click();`);
  await settled();
  const starred = await session.executeAsync(
    `const done = arguments[0]; window.vl.drive.driveApi.section('starred')
       .then((r) => done(r.items.map((n) => n.name).sort()), (e) => done(['failed: ' + e.message]));`,
  );
  expect(starred.length).toBeGreaterThan(0);
  const shown = () =>
    session.execute(`return [...document.querySelectorAll('${view} .f-it')].flatMap((item) => {
      const star = item.querySelector('.f-ic .star');
      if (!star) return [];
      const box = star.getBoundingClientRect();
      // The word is text of the item before its name, hidden from sight only.
      const word = item.querySelector('.f-ic .sr');
      const before = word && word.compareDocumentPosition(item.querySelector('.f-nm')) & Node.DOCUMENT_POSITION_FOLLOWING;
      return [[item.title, before ? word.textContent : null, box.width > 0 && box.height > 0]];
    }).sort();`);
  // The root shows the starred items that lie in it, each with a drawn star.
  const atRoot = (await state()).names;
  const here = starred
    .filter((name) => atRoot.includes(name))
    .map((name) => [name, 'Starred', true])
    .sort();
  expect(here.length).toBeGreaterThan(0);
  expect(await shown()).toEqual(here);
  await session.execute(`document.querySelector('${view} .f-vl').click();`);
  expect(await shown()).toEqual(here);
  await screenshot('host-finder-starred-list.png');
  await session.execute(`document.querySelector('${view} .f-vg').click();`);
});

// A folder of two folders and five small files of three kinds, sizes and times, made through the
// page's own drive client one after another, opened in the main Finder window in the name order.
async function orderFolder() {
  const { folder, items } = await session.executeAsync(`const done = arguments[0];
    (async () => {
      const { driveApi } = window.vl.drive;
      const name = 'Order ' + Date.now();
      await driveApi.mkdir(name, null);
      const folder = (await driveApi.list(null)).items.find((n) => n.name === name);
      for (const sub of ['Beta', 'alpha']) await driveApi.mkdir(sub, folder.id);
      const files = [['c.txt', 300, 'text/plain'], ['A.png', 100, 'image/png'], ['b.pdf', 200, 'application/pdf'],
        ['Report 10.txt', 50, 'text/plain'], ['Report 9.txt', 400, 'text/plain']];
      for (const [file, size, type] of files)
        await window.vl.upload.uploadFile(new File(['x'.repeat(size)], file, { type }), folder.id);
      return { folder, items: (await driveApi.list(folder.id)).items };
    })().then(done, (e) => done({ error: e.message }));`);
  expect(folder, 'the folder made').toBeTruthy();
  await session.execute('localStorage.removeItem("vl-desktop-sort");');
  await openHostFinder(session, { t: 'folder', id: folder.id });
  return { folder, items };
}

const shownRows = (sel, items) =>
  session.execute(`return (${shownRowsInPage}).apply(null, arguments);`, [sel, items]);
const selectedIn = (sel) =>
  session.execute(
    `return document.querySelector(arguments[0] + ' .f-it[aria-selected="true"]')?.title ?? null;`,
    [sel],
  );

test('sorts by each key both ways from the list header, folders first, and axe finds nothing', async () => {
  const { items } = await orderFolder();
  await session.execute(`document.querySelector('${view} .f-vl').click();`);
  for (const [key, dir] of SORT_STEPS) {
    await session.execute(`document.querySelector('${view} .f-lh button[data-sort="${key}"]').click();`);
    expectOrder(await shownRows(view, items), key, dir, items.length);
    expect(
      await session.execute(
        `return document.querySelector('${view} .f-lh button[data-sort="${key}"]').parentElement.getAttribute('aria-sort');`,
      ),
    ).toBe(dir === 'asc' ? 'ascending' : 'descending');
  }
  await session.execute(`document.querySelector('${view} .f-lh button[data-sort="kind"]').click();`);
  expect(await axeViolations(session, view)).toEqual([]);
  await screenshot('host-finder-list-sorted.png');
  await session.execute(`document.querySelector('${view} .f-vg').click();`);
});

test('selects by letters typed on the display, starts a new prefix after a pause, and F2 renames', async () => {
  await orderFolder();
  await keys('b');
  await eventually(async () => (await selectedIn(view)) === 'Beta', { what: 'Beta selected' });
  // The pause the feature is about: "b." after it is a new prefix, where "bb." would name nothing.
  await new Promise((resolve) => setTimeout(resolve, 1100));
  await keys('b', 'period');
  await eventually(async () => (await selectedIn(view)) === 'b.pdf', { what: 'b.pdf selected' });
  await keys('F2');
  await eventually(
    async () =>
      (await session.execute('return document.querySelector("dialog.dlg h2")?.textContent ?? null;')) ===
      'Rename “b.pdf”',
    { what: 'the rename prompt' },
  );
  await xdotool(parts.host.env, 'key', 'Escape');
  await eventually(async () => session.execute('return !document.querySelector("dialog.dlg");'), {
    what: 'the prompt closed',
  });
});

test('keeps two windows on one folder equal after a rename in one, and Open stays in its window', async () => {
  const { folder } = await orderFolder();
  const second = 'section[aria-labelledby="wt-finder-1"] .finder';
  const click = (sel, name) =>
    session.execute(
      `[...document.querySelectorAll(arguments[0] + ' .f-it')].find((e) => e.title === arguments[1]).click();`,
      [sel, name],
    );
  await click(view, 'Beta');
  await session.execute('window.vl.finder.openFinder(arguments[0], true);', [{ t: 'folder', id: folder.id }]);
  await eventually(
    () =>
      session.execute(
        `const a = document.querySelector('${second} .f-items'); return !!a?.querySelector('.f-it') && !a.hasAttribute('aria-busy');`,
      ),
    { what: 'the second window' },
  );
  await click(second, 'alpha');
  await session.execute(`document.querySelector('${second} .f-items').focus();`);
  await xdotool(parts.host.env, 'key', 'F2');
  await eventually(async () => session.execute('return !!document.querySelector("#dlg-i");'), {
    what: 'the prompt',
  });
  await session.execute('document.querySelector("#dlg-i").value = "Zulu";');
  await xdotool(parts.host.env, 'key', 'Return');
  const names = (sel) =>
    session.execute(`return [...document.querySelectorAll(arguments[0] + ' .f-it')].map((e) => e.title);`, [
      sel,
    ]);
  await eventually(
    async () => (await names(view)).includes('Zulu') && (await names(second)).includes('Zulu'),
    {
      what: 'both windows renamed',
    },
  );
  expect(await names(view)).toEqual(await names(second));
  expect(await selectedIn(view)).toBe('Beta');
  expect(await selectedIn(second)).toBe('Zulu');

  // "Open" in the second window's item menu goes there, not to the main window.
  await session.execute(`const item = [...document.querySelectorAll('${second} .f-it')].find((e) => e.title === 'Beta');
    const r = item.getBoundingClientRect();
    item.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + 5 }));`);
  await session.execute(
    `[...document.querySelectorAll('.ctx[data-level="0"] > button')].find((b) => b.textContent === 'Open').click();`,
  );
  await eventually(
    async () =>
      (await session.execute(`return document.querySelector('${second} .f-name').textContent;`)) === 'Beta',
    {
      what: 'the second window in Beta',
    },
  );
  expect(await session.execute(`return document.querySelector('${view} .f-name').textContent;`)).toBe(
    folder.name,
  );
  await session.execute(
    'document.querySelector(\'section[aria-labelledby="wt-finder-1"] .wb-close\').click();',
  );
});

// Finder windows in real Chromium against the real devsuite with its seeded drive: the view's markup,
// order, navigation with history, sections and stacks, both view modes, the quota, listings that a
// newer navigation overtook, hostile names and accessibility.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { lineBreaks } from '../support/layout_checks.js';
import {
  heading,
  item,
  itemNames,
  makeFolder,
  menuLabels,
  openFinder,
  useFinderSuite,
  settled,
  viewSel,
} from './finder_page.js';

const suite = useFinderSuite();
let page;
const shots = process.env.VL_SHOTS_DIR;

const view = viewSel();
// Resolves once the page has drawn a frame and run the tasks queued behind it.
const nextFrame = () =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
const pathTexts = () => page.$$eval(`${view} .f-path > *`, (els) => els.map((e) => e.textContent));
const current = () =>
  page.$$eval(`${view} .f-side button[aria-current="location"]`, (els) => els.map((e) => e.textContent));

async function click(selector) {
  await page.locator(selector).click();
  await settled(page);
}

describe('a Finder window at the root', () => {
  it('builds the window and the view as the page describes them', async () => {
    page = await suite.openPage();
    await openFinder(page);
    const win = page.locator('section[aria-labelledby="wt-finder"]');
    expect(await win.locator('.win-title').textContent()).toBe('My Drive');
    expect(await win.evaluate((el) => [el.offsetWidth, el.offsetHeight])).toEqual([980, 600]);
    expect(await heading(page)).toBe('My Drive');
    const attrs = await page.$eval(`${view} .f-items`, (el) => ({
      role: el.getAttribute('role'),
      label: el.getAttribute('aria-label'),
      multi: el.getAttribute('aria-multiselectable'),
      tab: el.tabIndex,
      cls: el.className,
    }));
    expect(attrs).toEqual({ role: 'listbox', label: 'Files', multi: 'true', tab: 0, cls: 'f-items v-grid' });
    expect(await page.$eval(`${view} .f-back`, (b) => b.disabled)).toBe(true);
    expect(await page.$eval(`${view} .f-fwd`, (b) => b.disabled)).toBe(true);
    expect(await current()).toEqual(['My Drive']);
    expect(await pathTexts()).toEqual(['My Drive']);
    expect(await page.$eval(`${view} .f-vg`, (b) => b.getAttribute('aria-pressed'))).toBe('true');
    const sidebar = await page.$$eval(`${view} .f-side > *`, (els) => els.map((e) => e.textContent.trim()));
    expect(sidebar.slice(0, 6)).toEqual([
      'Drive',
      'My Drive',
      'Recent',
      'Starred',
      'Shared',
      'Desktop stacks',
    ]);
    expect(sidebar.slice(6, 12)).toEqual(['Documents', 'Pictures', 'Movies', 'Music', 'Archives', 'Other']);
    expect(sidebar.slice(12, 14)).toEqual(['', 'Trash']);
    // The quota box is filled once from the service.
    await page.waitForFunction(
      (sel) => document.querySelector(`${sel} .f-quota`).textContent.includes('used'),
      view,
    );
    expect(await page.$eval(`${view} .f-quota`, (q) => q.textContent.trim())).toMatch(
      /^\S+ \S+ of \S+ \S+ used$/,
    );
    const bar = await page.$eval(`${view} .f-quota .bar > span`, (s) => s.style.width);
    expect(Number.parseFloat(bar)).toBeGreaterThan(0);
    if (shots) await page.screenshot({ path: `${shots}/finder-grid.png` });
  });

  it('lists folders first, then files in the locale order with numbers compared as numbers', async () => {
    page = await suite.openPage();
    const parent = await makeFolder(page, `Order ${Date.now()}`);
    for (const name of ['Report 10.txt', 'Report 9.txt', 'b-folder', 'A-folder']) {
      if (name.endsWith('.txt'))
        await page.evaluate(
          ([n, p]) => window.vl.upload.uploadFile(new File(['x'], n, { type: 'text/plain' }), p),
          [name, parent.id],
        );
      else await makeFolder(page, name, parent.id);
    }
    await openFinder(page, { t: 'folder', id: parent.id });
    expect(await itemNames(page)).toEqual(['A-folder', 'b-folder', 'Report 9.txt', 'Report 10.txt']);
    const items = await page.$$eval(`${view} .f-it`, (els) =>
      els.map((e) => [
        e.getAttribute('role'),
        e.tabIndex,
        e.id === `fi-${e.dataset.id}`,
        e.draggable,
        e.title,
      ]),
    );
    expect(items[0]).toEqual(['option', -1, true, true, 'A-folder']);
    expect(await heading(page)).toBe(parent.name);
    expect(await pathTexts()).toEqual(['My Drive', '›', parent.name]);
    expect(await current()).toEqual([]);
  });
});

describe('navigation', () => {
  it('goes into folders, back and forward, along the path bar, and to sections and stacks', async () => {
    page = await suite.openPage();
    await openFinder(page);
    await item(page, 'Projects').dblclick();
    await settled(page);
    expect(await heading(page)).toBe('Projects');
    await item(page, 'Website').dblclick();
    await settled(page);
    expect(await pathTexts()).toEqual(['My Drive', '›', 'Projects', '›', 'Website']);
    expect(await page.$eval(`${view} .f-path button:last-child`, (b) => b.getAttribute('aria-current'))).toBe(
      'location',
    );
    expect(await page.locator('section[aria-labelledby="wt-finder"] .win-title').textContent()).toBe(
      'Website',
    );
    await click(`${view} .f-path button[data-i="1"]`);
    expect(await heading(page)).toBe('Projects');
    await click(`${view} .f-back`);
    expect(await heading(page)).toBe('Website');
    await click(`${view} .f-fwd`);
    expect(await heading(page)).toBe('Projects');
    await click(`${view} .f-side [data-go="starred"]`);
    expect([await heading(page), await current()]).toEqual(['Starred', ['Starred']]);
    expect(await pathTexts()).toEqual(['My Drive', '›', 'Starred']);
    await click(`${view} .f-side [data-stack="pictures"]`);
    expect([await heading(page), await current()]).toEqual(['Pictures', ['Pictures']]);
    // A stack holds only files lying directly in the root; the seeded pictures live in Photos.
    expect(await itemNames(page)).toEqual([]);
    await click(`${view} .f-side [data-stack="documents"]`);
    expect(await itemNames(page)).toEqual(expect.arrayContaining(['Getting Started.pdf', 'Notes.txt']));
    expect(await itemNames(page)).not.toContain('Quarterly Plan.docx');
    await click(`${view} .f-side [data-go="trash"]`);
    expect(await current()).toEqual(['Trash']);
    expect(await itemNames(page)).toEqual(expect.arrayContaining(['Old Stuff', 'Old draft.txt']));
    await click(`${view} .f-side [data-go="root"]`);
    expect(await current()).toEqual(['My Drive']);
  });

  it.each([
    ['an empty folder', 'folder', 'This folder is empty. Drop files here to upload.'],
    ['an empty search', 'search', 'Nothing matches.'],
    ['an empty stack', 'stack', 'This folder is empty. Drop files here to upload.'],
  ])('%s shows its message, and the item area is no list meanwhile', async (_, kind, text) => {
    page = await suite.openPage();
    const empty = kind === 'folder' ? await makeFolder(page, `Empty ${Date.now()}`) : null;
    const location = {
      folder: { t: 'folder', id: empty?.id },
      search: { t: 'search', q: 'zz-no-such-name' },
      stack: { t: 'stack', id: 'music' },
    }[kind];
    await openFinder(page, location);
    expect(await page.$eval(`${view} .f-items > p.f-empty`, (p) => p.textContent)).toBe(text);
    const role = await page.$eval(`${view} .f-items`, (el) => [
      el.getAttribute('role'),
      el.getAttribute('aria-multiselectable'),
    ]);
    expect(role).toEqual(['group', null]);
    expect(await axeViolations(page, viewSel())).toEqual([]);
  });

  it('shows the Trash as empty with its own text', async () => {
    const fresh = await startFreshTrashPage();
    await openFinder(fresh, { t: 'section', s: 'trash' });
    expect(await fresh.$eval(`${view} .f-empty`, (p) => p.textContent)).toBe('Trash is empty.');
  });

  it('drops a listing that a newer navigation overtook', async () => {
    page = await suite.openPage();
    await openFinder(page);
    const projects = await page.$eval(`${view} .f-it[title="Projects"]`, (e) => e.dataset.id);
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    let seen;
    const arrived = new Promise((resolve) => {
      seen = resolve;
    });
    await page.route(`**/drive/v1/list?parent=${projects}`, async (route) => {
      seen();
      await held;
      await route.continue();
    });
    await item(page, 'Projects').dblclick();
    await arrived;
    await page.locator(`${view} .f-side [data-go="starred"]`).click();
    await settled(page);
    expect(await heading(page)).toBe('Starred');
    const starred = await itemNames(page);
    release();
    // The overtaken response arrives and is answered; the view keeps what the newer navigation showed.
    await page.waitForResponse((r) => r.url().includes(`parent=${projects}`));
    await nextFrame();
    expect(await heading(page)).toBe('Starred');
    expect(await itemNames(page)).toEqual(starred);
    expect(await itemNames(page)).not.toContain('Website');
  });
});

// The seeded account has a non-empty Trash, so the empty Trash is shown to a fresh account.
async function startFreshTrashPage() {
  page = await suite.openPage();
  const trash = await page.evaluate(() => window.vl.drive.driveApi.section('trash'));
  for (const node of trash.items) {
    await page.evaluate((id) => window.vl.drive.driveApi.restore(id), node.id);
  }
  return page;
}

describe('view modes', () => {
  it('switches to the list, stores the mode, and a new view starts in it', async () => {
    page = await suite.openPage();
    await page.evaluate(() => localStorage.removeItem('vl-desktop-view'));
    await openFinder(page);
    await page.locator(`${view} .f-vl`).click();
    expect(await page.evaluate(() => localStorage.getItem('vl-desktop-view'))).toBe('list');
    expect(await page.$eval(`${view} .f-items`, (el) => el.className)).toBe('f-items v-list');
    // The column header is a row of sort buttons above the item area, the order in use marked.
    const header = await page.$eval(`${view} .f-lh`, (h) => [
      h.closest('.f-items') === null,
      h.textContent,
      h.parentElement.getAttribute('role'),
    ]);
    expect(header).toEqual([true, 'Name▲ModifiedSizeKind', 'table']);
    const rows = await page.$$eval(`${view} .f-it`, (els) =>
      els.map((e) => [
        e.querySelector('.f-nm').textContent,
        e.querySelector('.f-sz').textContent,
        e.querySelector('.f-kd').textContent,
        e.querySelector('.f-md').textContent !== '',
      ]),
    );
    expect(rows).toContainEqual(['Documents', '—', 'Folder', true]);
    expect(rows).toContainEqual(['Getting Started.pdf', expect.stringMatching(/ (B|KB|MB)$/), 'PDF', true]);
    expect(rows.find((r) => r[0] === 'backup.vlmr')[2]).toBe('OTHER');
    // Every cell of a row sits on one line.
    const heights = await page.$$eval(`${view} .f-it`, (els) => els.map((e) => e.offsetHeight));
    expect(new Set(heights)).toEqual(new Set([30]));
    expect(await page.$eval(`${view} .f-vl`, (b) => b.getAttribute('aria-pressed'))).toBe('true');
    await item(page, 'Notes.txt').click();
    if (shots) await page.screenshot({ path: `${shots}/finder-list.png` });
    expect(await axeViolations(page, viewSel())).toEqual([]);
    // A second view reads the stored mode when it is created; the first keeps its own.
    await openFinder(page, { t: 'folder', id: null }, true);
    // openFinder waits for the first window's view; the new window's shows its mode once it has drawn.
    await expect
      .poll(() => page.$eval(`${viewSel('finder-1')} .f-items`, (el) => el.className))
      .toBe('f-items v-list');
    await page.locator(`${viewSel('finder-1')} .f-vg`).click();
    expect(await page.$eval(`${view} .f-items`, (el) => el.className)).toBe('f-items v-list');
  });

  it('breaks icon-view names at their spaces and before the extension, never inside a word', async () => {
    page = await suite.openPage();
    await page.evaluate(() => localStorage.setItem('vl-desktop-view', 'grid'));
    const parent = await makeFolder(page, `Names ${Date.now()}`);
    const names = ['Landscape.png', 'Quarterly planning notes.final.docx', 'Holiday photos.zip', 'v2.txt'];
    for (const name of names) await makeFolder(page, name, parent.id);
    await openFinder(page, { t: 'folder', id: parent.id });
    // At 764 px the item area is 544 px wide inside its padding: five columns of the narrowest width,
    // where "Landscape.png" does not fit on one line.
    await page.evaluate(() => {
      document.querySelector('section[aria-labelledby="wt-finder"]').style.width = '764px';
    });
    await nextFrame();
    for (const name of names) {
      const { text, breaks } = await page.evaluate(lineBreaks, `${view} .f-it[title="${name}"] .f-nm`);
      expect(text).toBe(name);
      const extension = name.lastIndexOf('.');
      for (const at of breaks)
        expect(name[at - 1] === ' ' || at === extension, `${name} at ${at}`).toBe(true);
      if (name === 'Landscape.png') expect(breaks).toEqual([extension]);
    }
  });
});

describe('hostile names and accessibility', () => {
  const names = [
    '<img src=x onerror="window.hacked=1">',
    `"quotes' & <b>bold<i>`,
    `${'long '.repeat(51).trim()}`,
    '\u202Eevil\u202C.txt \u200F\u05e9\u05dc\u05d5\u05dd',
  ];

  it('shows every name as text in items, heading, title and path bar', async () => {
    page = await suite.openPage();
    let parent = null;
    for (const name of names) parent = await makeFolder(page, name, parent?.id ?? null);
    await openFinder(page, { t: 'folder', id: parent.id });
    expect(await heading(page)).toBe(names.at(-1));
    expect(await page.locator('section[aria-labelledby="wt-finder"] .win-title').textContent()).toBe(
      names.at(-1),
    );
    expect(await pathTexts()).toEqual([
      'My Drive',
      '›',
      names[0],
      '›',
      names[1],
      '›',
      names[2],
      '›',
      names[3],
    ]);
    await page.locator(`${view} .f-path button[data-i="3"]`).click();
    await settled(page);
    expect(await itemNames(page)).toEqual([names[3]]);
    expect(await page.$eval(`${view} .f-it`, (e) => e.title)).toBe(names[3]);
    expect(
      await page.evaluate(() => [window.hacked, document.querySelectorAll('.finder img, .finder b').length]),
    ).toEqual([undefined, 0]);
    // A name of three or more lines shows two and an ellipsis.
    await page.locator(`${view} .f-path button[data-i="2"]`).click();
    // The listing may not have started when the click returns, so the wait is for the long name itself.
    await expect.poll(() => itemNames(page)).toEqual([names[2]]);
    const box = await page.$eval(`${view} .f-it .f-nm`, (e) => [
      e.scrollHeight > e.clientHeight,
      e.clientHeight,
    ]);
    expect(box[0]).toBe(true);
    expect(box[1]).toBeLessThan(40);
    expect(await axeViolations(page, viewSel())).toEqual([]);
  });

  it('gives two Finder windows landmarks and item ids of their own', async () => {
    page = await suite.openPage();
    await openFinder(page);
    await openFinder(page, { t: 'folder', id: null }, true);
    // Both show the root: the same items, under ids that differ, each window pointing at its own.
    const ids = await page.$$eval('.finder .f-it', (els) => els.map((e) => e.id));
    expect(ids.length).toBeGreaterThan(2);
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of ['finder', 'finder-1']) {
      // The second window covers most of the first: the click goes to the item itself.
      await page
        .locator(`${viewSel(id)} .f-it`)
        .first()
        .dispatchEvent('click');
      const pointed = await page.$eval(`${viewSel(id)} .f-items`, (area) => {
        const target = document.getElementById(area.getAttribute('aria-activedescendant'));
        return area.contains(target) && target.getAttribute('aria-selected');
      });
      expect(pointed).toBe('true');
    }
    await openFinder(page, { t: 'section', s: 'recent' }, true);
    const landmarks = await page.$$eval('.finder nav, .finder aside', (els) =>
      els.map((e) => e.getAttribute('aria-label')),
    );
    expect(new Set(landmarks).size).toBe(landmarks.length);
    expect(landmarks).toEqual(expect.arrayContaining(['Locations', 'Path', 'Preview']));
    if (shots) await page.screenshot({ path: `${shots}/finder-two.png` });
    expect(await axeViolations(page, '#wins')).toEqual([]);
  });
});

describe('narrow windows and small screens', () => {
  const win = 'section[aria-labelledby="wt-finder"]';

  async function sizeWindow(width, height) {
    await page.evaluate(
      ([sel, w, h]) =>
        Object.assign(document.querySelector(sel).style, { width: `${w}px`, height: `${h}px` }),
      [win, width, height],
    );
    await nextFrame();
  }

  // What the window shows at its size: whether its content has slid sideways inside the frame, the
  // title-bar and toolbar controls that are drawn but lie outside the frame, and how the sidebar, the
  // search field and the Locations button are shown.
  const layout = () =>
    page.evaluate((sel) => {
      const el = document.querySelector(sel);
      const frame = el.getBoundingClientRect();
      const inFrame = (r) =>
        r.left >= frame.left - 0.5 &&
        r.right <= frame.right + 0.5 &&
        r.top >= frame.top - 0.5 &&
        r.bottom <= frame.bottom + 0.5;
      const controls = [...el.querySelectorAll('.win-bar button, .f-tool button, .f-tool input')];
      const drawn = (c) => c.checkVisibility();
      const side = el.querySelector('.f-side');
      const search = el.querySelector('.f-search');
      return {
        slid: el.scrollLeft + el.querySelector('.finder').scrollLeft,
        outside: controls
          .filter((c) => drawn(c) && !inFrame(c.getBoundingClientRect()))
          .map((c) => c.className),
        sidebar: drawn(side) ? Math.round(side.getBoundingClientRect().width) : 0,
        search: drawn(search)
          ? search.offsetTop > el.querySelector('.f-back').offsetTop
            ? 'own row'
            : 'in row'
          : 'tucked',
        locations: drawn(el.querySelector('.f-loc')),
      };
    }, win);

  // The Locations button offers the sidebar's places, in its order and groups, and the search.
  async function expectLocationsMenu() {
    const places = await page.$$eval(`${view} .f-side > *`, (els) =>
      els.flatMap((e, i) =>
        e.matches('button') ? [e.textContent.trim()] : e.matches('.f-sh') && i > 0 ? ['-'] : [],
      ),
    );
    const button = page.locator(`${view} .f-loc`);
    await button.click();
    expect(await button.getAttribute('aria-expanded')).toBe('true');
    expect(await menuLabels(page)).toEqual([...places, '-', 'Search…']);
    await page.getByRole('menuitem', { name: 'Trash', exact: true }).click();
    await expect.poll(() => heading(page)).toBe('Trash');
    await settled(page);
    expect(await page.evaluate(() => document.activeElement.className)).toContain('f-loc');
    await button.click();
    await page.getByRole('menuitem', { name: 'Search…', exact: true }).click();
    const field = page.locator(`${view} .f-q`);
    expect(await field.evaluate((f) => f === document.activeElement && f.checkVisibility())).toBe(true);
    await field.pressSequentially('notes');
    await expect.poll(() => heading(page)).toBe('Search: notes');
    await settled(page);
    // A search that was typed stays shown; going somewhere else empties the field and tucks it away.
    await button.click();
    expect(await field.isVisible()).toBe(true);
    await page.getByRole('menuitem', { name: 'Documents', exact: true }).click();
    await expect.poll(() => heading(page)).toBe('Documents');
    expect(await field.inputValue()).toBe('');
    expect(await field.isVisible()).toBe(false);
  }

  it('never slide their content sideways, and keep every control in the frame down to 320 x 220', async () => {
    page = await suite.openPage();
    await openFinder(page);
    const sizes = [
      // width, height, sidebar width, search, Locations button
      [980, 600, 196, 'in row', false],
      [700, 500, 136, 'in row', false],
      [560, 400, 136, 'own row', false],
      [480, 400, 0, 'tucked', true],
      [320, 220, 0, 'tucked', true],
    ];
    for (const [width, height, sidebar, search, locations] of sizes) {
      await sizeWindow(width, height);
      if (search !== 'tucked') await page.locator(`${view} .f-q`).focus();
      // The preview pane takes room of its own, or covers the items where there is none.
      await page.locator(`${view} .f-prev`).click();
      const shown = await layout();
      expect(shown, `${width} x ${height}`).toEqual({ slid: 0, outside: [], sidebar, search, locations });
      await page.locator(`${view} .f-prev`).click();
    }
    expect(await axeViolations(page, win)).toEqual([]);
    if (shots) await page.screenshot({ path: `${shots}/finder-320.png` });
    await expectLocationsMenu();
    expect(await layout()).toMatchObject({ slid: 0, outside: [] });
  });

  it('on a small screen (400 x 800) offer the places of the sidebar and the search behind the Locations button', async () => {
    page = await suite.openPage({ viewport: { width: 400, height: 800 } });
    await openFinder(page);
    expect(await layout()).toEqual({ slid: 0, outside: [], sidebar: 0, search: 'tucked', locations: true });
    await expectLocationsMenu();
    await page.locator(`${view} .f-loc`).click();
    expect(await axeViolations(page)).toEqual([]);
  });
});

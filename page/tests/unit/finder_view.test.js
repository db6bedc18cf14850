import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../src/drive.js', () => ({
  driveApi: { list: vi.fn(), section: vi.fn(), search: vi.fn(), quota: vi.fn(), trash: vi.fn() },
}));

const { driveApi } = await import('../../src/drive.js');
const { createFinderView, disposeFinderView } = await import('../../src/finder/view.js');

const node = (id, name, kind = 'file', extra = {}) => ({ id, name, kind, mime: null, size: 10, ...extra });

// The engine here lays nothing out, so the item area gets the sizes a laid-out one would report: 400 px
// high; in icon view four columns of 100 px with gaps of 6 px and cells 100 px high, in list view rows
// of 30 px under a header of 28 px.
const AREA_HEIGHT = 400;
const layoutSheet = document.createElement('style');
layoutSheet.textContent = `
  .f-items.v-grid { --cell-height: 100px; row-gap: 6px; column-gap: 6px; padding: 6px 12px;
    grid-template-columns: 100px 100px 100px 100px; }
  .f-items.v-list { --row-height: 30px; padding: 0; }`;
const areaSize = (name, value) =>
  Object.defineProperty(HTMLElement.prototype, name, {
    configurable: true,
    get() {
      return this.classList.contains('f-items') ? value : 0;
    },
  });
const rootItems = [node('f1', 'Report 10.txt'), node('d1', 'Zeta', 'folder'), node('f2', 'Report 9.txt')];

let root;
let titles;
const settle = () =>
  vi.waitFor(() => expect(root.querySelector('.f-items').hasAttribute('aria-busy')).toBe(false));
const names = () => [...root.querySelectorAll('.f-it .f-nm')].map((e) => e.textContent);

beforeEach(() => {
  document.head.append(layoutSheet);
  areaSize('clientHeight', AREA_HEIGHT);
  areaSize('clientWidth', 448);
  localStorage.clear();
  driveApi.list.mockReset().mockResolvedValue({ items: rootItems, path: [] });
  driveApi.section.mockReset().mockResolvedValue({ items: [] });
  driveApi.search.mockReset().mockResolvedValue({ items: [] });
  driveApi.quota.mockReset().mockResolvedValue({ used: 512, limit: 1024 });
  titles = [];
});

afterEach(() => {
  disposeFinderView(root);
  root?.remove();
  delete HTMLElement.prototype.clientHeight;
  delete HTMLElement.prototype.clientWidth;
});

// The frames after a change have been painted: the item area draws the screens around the rows in view
// from the frame after the one that shows them, a step a frame, until the drawn items stop changing. So
// one frame without a change may come before the first step: done is two frames without one.
const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
async function painted() {
  const drawnNow = () =>
    [...document.querySelectorAll('.f-items .f-it')].map((e) => e.getAttribute('aria-posinset')).join();
  let before = drawnNow();
  for (let still = 0, steps = 0; still < 2 && steps < 40; steps += 1) {
    await frame();
    const after = drawnNow();
    still = after === before ? still + 1 : 0;
    before = after;
  }
}

async function open(location = { t: 'folder', id: null }) {
  root = createFinderView(location, (t) => titles.push(t));
  document.body.append(root);
  await settle();
  await painted();
}

describe('a Finder view', () => {
  it('renders the sorted items, the title and the quota', async () => {
    await open();
    expect(names()).toEqual(['Zeta', 'Report 9.txt', 'Report 10.txt']);
    expect(titles.at(-1)).toBe('My Drive');
    const first = root.querySelector('.f-it');
    expect([first.id, first.dataset.id, first.getAttribute('aria-selected'), first.title]).toEqual([
      'fi-d1',
      'd1',
      'false',
      'Zeta',
    ]);
    await vi.waitFor(() =>
      expect(root.querySelector('.f-quota').textContent).toContain('512 B of 1.0 KB used'),
    );
    expect(root.querySelector('.f-quota .bar span').style.width).toBe('50%');
  });

  it('changes only the old and the new item when the selection moves', async () => {
    await open();
    const items = [...root.querySelectorAll('.f-it')];
    const area = root.querySelector('.f-items');
    items[1].click();
    expect(area.getAttribute('aria-activedescendant')).toBe('fi-f2');
    const seen = new MutationObserver(() => {});
    seen.observe(area, { subtree: true, attributes: true, childList: true });
    items[2].click();
    const records = seen.takeRecords();
    expect(records.some((r) => r.type === 'childList')).toBe(false);
    const touched = new Set(
      records.filter((r) => r.target.classList.contains('f-it')).map((r) => r.target.id),
    );
    expect(touched).toEqual(new Set(['fi-f2', 'fi-f1']));
    expect([...root.querySelectorAll('[aria-selected="true"]')].map((e) => e.id)).toEqual(['fi-f1']);
    // A click on the background clears the selection.
    area.click();
    expect(root.querySelectorAll('[aria-selected="true"]')).toHaveLength(0);
    expect(area.hasAttribute('aria-activedescendant')).toBe(false);
  });

  const many = (count) => Array.from({ length: count }, (_, i) => node(`n${i}`, `File ${i}.txt`));
  const area = () => root.querySelector('.f-items');
  const drawn = () =>
    [...area().querySelectorAll('.f-it')].map((e) => Number(e.getAttribute('aria-posinset')));
  const range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i + 1);
  const scrollTo = async (top) => {
    area().scrollTop = top;
    area().dispatchEvent(new Event('scroll'));
    await painted();
  };
  const press = (key) => area().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));

  // In icon view a row is 106 px from the next, the first at 12 px; in list view 30 px, the first at the
  // top (the header stands above the area). A screen (400 px) shows three whole rows of the grid and
  // thirteen of the list; a screen and a row more are drawn above and below.
  it.each([
    ['grid', 0, 0, 32, 0, (250 - 8) * 106],
    ['grid', 12 + 100 * 106, 96 * 4, 108 * 4, 96 * 106, (250 - 108) * 106],
    ['list', 0, 0, 28, 0, (1000 - 28) * 30],
    // Row 500 leads the view: drawing starts thirteen rows up, at an even row, for the stripes.
    ['list', 500 * 30, 486, 528, 486 * 30, (1000 - 528) * 30],
  ])(
    '%s view scrolled to %i px draws items [%i, %i) and stands in for the rest',
    async (mode, top, from, to, before, after) => {
      localStorage.setItem('vl-desktop-view', mode);
      driveApi.list.mockResolvedValue({ items: many(1000), path: [] });
      await open();
      await scrollTo(top);
      expect(drawn()).toEqual(range(from, to));
      expect(area().style.getPropertyValue('--f-before')).toBe(`${before}px`);
      expect(area().style.getPropertyValue('--f-after')).toBe(`${after}px`);
      const items = [...area().querySelectorAll('.f-it')];
      expect(new Set(items.map((e) => e.id)).size).toBe(items.length);
      expect(items.every((e) => e.getAttribute('aria-setsize') === '1000')).toBe(true);
      expect(items.map((e) => e.title)).toEqual(range(from, to).map((p) => `File ${p - 1}.txt`));
      // The list's column header stands above the area, in list view only.
      expect(area().querySelector('.f-lh')).toBe(null);
      expect(root.querySelector('.f-lt').hidden).toBe(mode !== 'list');
    },
  );

  it('reuses the items that leave the window for those that come in', async () => {
    driveApi.list.mockResolvedValue({ items: many(1000), path: [] });
    await open();
    const before = new Set(area().querySelectorAll('.f-it'));
    await scrollTo(12 + 50 * 106);
    const after = [...area().querySelectorAll('.f-it')];
    expect(after.filter((e) => before.has(e)).length).toBe(before.size);
    expect(after.map((e) => e.id)).toEqual(range(46 * 4, 58 * 4).map((p) => `fi-n${p - 1}`));
  });

  it('draws the rows a jump brings into view at once, and the screens around them after the frame', async () => {
    driveApi.list.mockResolvedValue({ items: many(1000), path: [] });
    await open();
    area().scrollTop = 12 + 200 * 106;
    area().dispatchEvent(new Event('scroll'));
    // Rows 200 to 203 are in view.
    expect(drawn()).toEqual(range(800, 816));
    await painted();
    expect(drawn()).toEqual(range(196 * 4, 208 * 4));
  });

  it('keeps the selected item in the document, where it stands, while it is out of view', async () => {
    driveApi.list.mockResolvedValue({ items: many(1000), path: [] });
    await open();
    root.querySelector('#fi-n5').click();
    await scrollTo(12 + 100 * 106);
    const kept = root.querySelector('#fi-n5');
    expect(kept.getAttribute('aria-selected')).toBe('true');
    expect(area().getAttribute('aria-activedescendant')).toBe('fi-n5');
    // Item 5 stands in the second row and the second column.
    expect([kept.style.position, kept.style.top, kept.style.left, kept.style.width]).toEqual([
      'absolute',
      '118px',
      '118px',
      '100px',
    ]);
    expect(area().lastElementChild).toBe(kept);
    await scrollTo(0);
    expect(root.querySelectorAll('#fi-n5')).toHaveLength(1);
    expect(root.querySelector('#fi-n5').hasAttribute('style')).toBe(false);
    expect(drawn()).toEqual(range(0, 32));
  });

  // The grid shows four columns and three whole rows a screen; scrolled to its end, the last row and the
  // padding after it are in view.
  const END = 12 + 249 * 106 + 100 + 12 - AREA_HEIGHT;
  it.each([
    ['End', null, 999, END],
    ['Home', 'n500', 0, 0],
    // Item 13 stands in the fourth row, whose bottom lies 30 px below the area.
    ['PageDown', 'n1', 13, 30],
    ['PageDown', 'n997', 999, END],
    ['PageUp', 'n30', 18, 12 + 4 * 106],
    ['ArrowDown', 'n997', 999, END],
  ])('%s from %s selects item %i, drawn in view', async (key, from, index, scrollTop) => {
    driveApi.list.mockResolvedValue({ items: many(1000), path: [] });
    await open();
    if (from) {
      const at = Number(from.slice(1));
      // Scrolled to where the item stands, so that it can be clicked.
      await scrollTo(Math.min(END, Math.max(0, 12 + Math.floor(at / 4) * 106 - 150)));
      root.querySelector(`#fi-${from}`).click();
    }
    press(key);
    const id = `fi-n${index}`;
    expect(area().getAttribute('aria-activedescendant')).toBe(id);
    expect(root.querySelector(`#${id}`).getAttribute('aria-selected')).toBe('true');
    expect(root.querySelector(`#${id}`).hasAttribute('style')).toBe(false);
    expect(area().scrollTop).toBe(scrollTop);
    expect(root.querySelectorAll('[aria-selected="true"]')).toHaveLength(1);
  });

  // The scroll event after a key press's own scroll is taken as reporting that position; a scroll by
  // the person reported by the same event is drawn once the frame is out.
  it('draws where the person scrolled in the frame of a key press', async () => {
    driveApi.list.mockResolvedValue({ items: many(1000), path: [] });
    await open();
    press('End');
    area().scrollTop = 12 + 100 * 106;
    area().dispatchEvent(new Event('scroll'));
    await painted();
    expect(drawn().filter((p) => p <= 1000 - 4)).toEqual(range(96 * 4, 108 * 4));
    // The selected last item stays drawn, out of the flow.
    expect(root.querySelector('#fi-n999').style.position).toBe('absolute');
  });

  it('keeps the first item in view first when the view mode changes', async () => {
    driveApi.list.mockResolvedValue({ items: many(1000), path: [] });
    await open();
    await scrollTo(12 + 100 * 106);
    root.querySelector('.f-vl').click();
    // Item 400 leads the list: its row sits right under the header.
    expect(area().scrollTop).toBe(400 * 30);
    expect(drawn()).toContain(401);
    root.querySelector('.f-vg').click();
    expect(area().scrollTop).toBe(12 + 100 * 106);
  });

  // Sorted, the items are Zeta, Report 9.txt, Report 10.txt.
  it.each([
    ['the middle item, with the focus on the items', 'f2', true, 'fi-f1'],
    ['the last item, with the focus on the items', 'f1', true, 'fi-f2'],
    ['an item, with the focus elsewhere', 'f2', false, null],
  ])('Delete on %s: what is selected afterwards', async (_, id, focused, expected) => {
    await open();
    driveApi.trash.mockReset().mockResolvedValue({});
    driveApi.list.mockResolvedValue({ items: rootItems.filter((n) => n.id !== id), path: [] });
    const area = root.querySelector('.f-items');
    root.querySelector(`.f-it[data-id="${id}"]`).click();
    if (!focused) area.blur();
    area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true }));
    await vi.waitFor(() => expect(names()).toHaveLength(2));
    expect(driveApi.trash).toHaveBeenCalledWith(id);
    expect(area.getAttribute('aria-activedescendant')).toBe(expected);
    expect([...root.querySelectorAll('[aria-selected="true"]')].map((e) => e.id)).toEqual(
      expected ? [expected] : [],
    );
  });

  it('keeps the scroll position and the selection through the reload after an action', async () => {
    driveApi.list.mockResolvedValue({ items: many(1000), path: [] });
    await open();
    await scrollTo(12 + 100 * 106);
    root.querySelector('#fi-n401').click();
    // Refresh from the background menu; the listing comes back without n402 and grown at its end.
    const rest = many(1001).filter((n) => n.id !== 'n402');
    let answer;
    driveApi.list.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    area().dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 5, clientY: 5 }));
    [...document.querySelectorAll('.ctx button')].find((b) => b.textContent === 'Refresh').click();
    await vi.waitFor(() => expect(area().getAttribute('aria-busy')).toBe('true'));
    // While the new listing is on its way the old one stays, where it was.
    expect(area().scrollTop).toBe(12 + 100 * 106);
    expect(root.querySelector('#fi-n401')).not.toBeNull();
    answer({ items: rest, path: [] });
    await settle();
    expect(area().scrollTop).toBe(12 + 100 * 106);
    expect(root.querySelector('#fi-n402')).toBeNull();
    expect(area().getAttribute('aria-activedescendant')).toBe('fi-n401');
    expect(root.querySelector('#fi-n401').getAttribute('aria-selected')).toBe('true');
    expect(root.querySelector('#fi-n403').getAttribute('aria-posinset')).toBe('403');
    expect(root.querySelector('#fi-n403').getAttribute('aria-setsize')).toBe('1000');
  });

  // Loads of one view overlap when a listing is slow; whatever their order and outcome, the area ends
  // up showing the newest one's result and busy no longer.
  const held = () => {
    const hold = {};
    hold.promise = new Promise((resolve, reject) => Object.assign(hold, { resolve, reject }));
    return hold;
  };
  // [case, the outcome of the older and the newer load, the order they end in, what is shown]; a
  // failed listing leaves the heading as it was.
  it.each([
    ['the older answers after the newer', ['ok', 'ok'], [1, 0], 'Recent one', 'Recent'],
    ['the older fails after the newer answered', ['fail', 'ok'], [1, 0], 'Recent one', 'Recent'],
    ['the newer fails after the older answered', ['ok', 'fail'], [0, 1], 'alert: Newer failed', 'My Drive'],
    ['both fail, the older last', ['fail', 'fail'], [1, 0], 'alert: Newer failed', 'My Drive'],
    ['the newer cannot be shown', ['ok', 'broken'], [0, 1], 'alert: unreadable node', 'My Drive'],
  ])('a listing always settles: %s', async (_, outcomes, order, shown, heading) => {
    await open();
    const holds = [held(), held()];
    driveApi.list.mockImplementationOnce(() => holds[0].promise);
    driveApi.section.mockImplementationOnce(() => holds[1].promise);
    root.querySelector('.f-it[data-id="d1"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    root.querySelector('[data-go="recent"]').click();
    const broken = node('b', 'x');
    Object.defineProperty(broken, 'name', {
      get() {
        throw new Error('unreadable node');
      },
    });
    const answers = [
      { ok: { items: [node('c', 'Stale child')], path: [] } },
      { ok: { items: [node('r1', 'Recent one')] }, broken: { items: [broken] } },
    ];
    for (const which of order) {
      const outcome = outcomes[which];
      if (outcome === 'fail') holds[which].reject(new Error(which ? 'Newer failed' : 'Older failed'));
      else holds[which].resolve(answers[which][outcome]);
      await new Promise((r) => setTimeout(r, 0));
    }
    await settle();
    const alert = root.querySelector('.f-items [role="alert"]');
    expect(alert ? `alert: ${alert.textContent}` : names().join()).toBe(shown);
    expect(root.querySelector('.f-name').textContent).toBe(heading);
  });

  it('drops a listing that arrives after the view went away', async () => {
    await open();
    let answer;
    driveApi.list.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    root.querySelector('.f-it[data-id="d1"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    const seen = titles.length;
    disposeFinderView(root);
    answer({ items: [node('c', 'Late child')], path: [{ id: 'd1', name: 'Zeta' }] });
    await new Promise((r) => setTimeout(r, 0));
    expect(titles.length).toBe(seen);
    expect(names()).not.toContain('Late child');
  });

  it('drops a listing that a newer navigation overtook', async () => {
    await open();
    let answerSlow;
    driveApi.list.mockImplementationOnce(() => new Promise((resolve) => (answerSlow = resolve)));
    root.querySelector('.f-it[data-id="d1"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    driveApi.section.mockResolvedValueOnce({ items: [node('r1', 'Recent one')] });
    root.querySelector('[data-go="recent"]').click();
    await settle();
    expect(names()).toEqual(['Recent one']);
    answerSlow({ items: [node('x', 'Stale child')], path: [{ id: 'd1', name: 'Zeta' }] });
    await new Promise((r) => setTimeout(r, 0));
    expect(root.querySelector('.f-name').textContent).toBe('Recent');
    expect(names()).toEqual(['Recent one']);
  });

  it('shows a failed listing as an alert and an empty one as a message, never as an empty listbox', async () => {
    driveApi.list.mockRejectedValueOnce(new Error("Can't reach Velmora Drive."));
    await open();
    const area = root.querySelector('.f-items');
    expect(area.querySelector('p.f-empty[role="alert"]').textContent).toBe("Can't reach Velmora Drive.");
    expect(area.getAttribute('role')).toBe('group');
    root.querySelector('[data-go="trash"]').click();
    await settle();
    expect(area.querySelector('p.f-empty').textContent).toBe('Trash is empty.');
    expect([area.getAttribute('role'), area.hasAttribute('aria-multiselectable')]).toEqual(['group', false]);
    root.querySelector('[data-go="root"]').click();
    await settle();
    expect([area.getAttribute('role'), area.getAttribute('aria-multiselectable')]).toEqual([
      'listbox',
      'true',
    ]);
  });

  it('reads the stored view mode when created and stores a change', async () => {
    localStorage.setItem('vl-desktop-view', 'list');
    await open();
    const area = root.querySelector('.f-items');
    expect(area.className).toBe('f-items v-list');
    expect(root.querySelector('.f-lh').textContent).toBe('Name▲ModifiedSizeKind');
    const row = root.querySelector('.f-it[data-id="d1"]');
    expect([row.querySelector('.f-sz').textContent, row.querySelector('.f-kd').textContent]).toEqual([
      '—',
      'Folder',
    ]);
    expect(root.querySelector('.f-it[data-id="f1"] .f-kd').textContent).toBe('TEXT');
    root.querySelector('.f-vg').click();
    expect(localStorage.getItem('vl-desktop-view')).toBe('grid');
    expect(area.className).toBe('f-items v-grid');
    expect(driveApi.list).toHaveBeenCalledTimes(1);
  });
});

describe('item names and stars', () => {
  it.each([
    // name, the icon-view name's markup
    ['Landscape.png', 'Landscape<wbr>.png'],
    ['<b>x</b>.v2.txt', '&lt;b&gt;x&lt;/b&gt;.v2<wbr>.txt'],
    ['.profile', '.profile'],
    ['No extension', 'No extension'],
    [`${'long '.repeat(60)}.txt`, `${'long '.repeat(60)}<wbr>.txt`],
    ['\u202Etxt.exe', '\u202Etxt<wbr>.exe'],
  ])('an icon-view name of %j may break before its extension only', async (name, markup) => {
    driveApi.list.mockResolvedValue({ items: [node('n1', name)], path: [] });
    await open();
    const nameEl = root.querySelector('.f-it .f-nm');
    expect(nameEl.innerHTML).toBe(markup);
    expect(nameEl.textContent).toBe(name);
    expect(root.querySelector('.f-it').title).toBe(name);
    // A list row stays one line: no break at all.
    root.querySelector('.f-vl').click();
    expect(root.querySelector('.f-it .f-nm').innerHTML).toBe(markup.replace('<wbr>', ''));
  });

  it('marks starred items in both views with the star and the word before the name', async () => {
    driveApi.list.mockResolvedValue({
      // Folders, whose picture holds no text of its own.
      items: [node('s1', 'Starred', 'folder', { starred: true }), node('p1', 'Plain', 'folder')],
      path: [],
    });
    await open();
    for (const mode of ['.f-vg', '.f-vl']) {
      root.querySelector(mode).click();
      const marks = [...root.querySelectorAll('.f-it')].map((item) => [
        item.dataset.id,
        item.querySelectorAll('.f-ic .star[aria-hidden="true"]').length,
        item.textContent.startsWith('Starred') && item.querySelector('.f-ic .sr')?.textContent,
      ]);
      expect(marks).toEqual([
        ['p1', 0, false],
        ['s1', 1, 'Starred'],
      ]);
    }
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../src/drive.js', () => ({
  driveApi: { list: vi.fn(), section: vi.fn(), search: vi.fn(), quota: vi.fn(), trash: vi.fn() },
}));

const { driveApi } = await import('../../src/drive.js');
const { createFinderView, disposeFinderView } = await import('../../src/finder/view.js');

const node = (id, name, kind = 'file', extra = {}) => ({ id, name, kind, mime: null, size: 10, ...extra });
const rootItems = [node('f1', 'Report 10.txt'), node('d1', 'Zeta', 'folder'), node('f2', 'Report 9.txt')];

let root;
let titles;
const settle = () =>
  vi.waitFor(() => expect(root.querySelector('.f-items').hasAttribute('aria-busy')).toBe(false));
const names = () => [...root.querySelectorAll('.f-it .f-nm')].map((e) => e.textContent);

beforeEach(() => {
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
});

function open(location = { t: 'folder', id: null }) {
  root = createFinderView(location, (t) => titles.push(t));
  document.body.append(root);
  return settle();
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

  // A long listing's items sit in runs of a hundred, in listing order, after the list header; a shorter
  // last run says how many rows it holds; an arrow key walks across the end of a run into the next.
  it.each([
    ['grid', 1, []],
    ['list', 100, []],
    ['grid', 101, [100, 1]],
    ['list', 250, [100, 100, 50]],
  ])('%s view with %i items: runs of %j', async (mode, count, runs) => {
    localStorage.setItem('vl-desktop-view', mode);
    const many = Array.from({ length: count }, (_, i) => node(`n${i}`, `File ${i}.txt`));
    driveApi.list.mockResolvedValue({ items: many, path: [] });
    await open();
    const area = root.querySelector('.f-items');
    const children = [...area.children];
    expect(children[0].classList.contains('f-lh')).toBe(mode === 'list');
    const groups = children.filter((c) => c.classList.contains('f-grp'));
    const direct = children.filter((c) => c.classList.contains('f-it'));
    expect(direct).toHaveLength(runs.length ? 0 : count);
    expect(groups.map((g) => g.children.length)).toEqual(runs);
    expect(groups.every((g) => g.getAttribute('role') === 'none')).toBe(true);
    expect(groups.map((g) => g.style.getPropertyValue('--rows'))).toEqual(
      runs.map((n) => (n < 100 ? String(n) : '')),
    );
    expect(names()).toEqual(many.map((n) => n.name));
    if (count <= 100) return;
    root.querySelector('#fi-n99').click();
    area.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    expect(area.getAttribute('aria-activedescendant')).toBe('fi-n100');
    expect(groups[1].firstElementChild.getAttribute('aria-selected')).toBe('true');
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
      'false',
    ]);
  });

  it('reads the stored view mode when created and stores a change', async () => {
    localStorage.setItem('vl-desktop-view', 'list');
    await open();
    const area = root.querySelector('.f-items');
    expect(area.className).toBe('f-items v-list');
    expect(root.querySelector('.f-lh').textContent).toBe('NameModifiedSizeKind');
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

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  checkedNames,
  checkedRows,
  openWorkbookInWorker,
  resetWorkbookReaderForTests,
  setWorkbookReaderForTests,
} from '../../src/viewers/workbook_reader.js';
import {
  renderWorkbook,
  resetWorkbookViewerForTests,
  sanitiseCell,
  setSheetPurifierForTests,
} from '../../src/viewers/workbook.js';
import { raw, setMarkup } from '../../src/html.js';

// A stand-in for the workbook worker: answers each message with what `respond` returns for it (or
// never, when that is undefined) and records what it received and whether it was ended.
class FakeWorker extends EventTarget {
  static made = [];
  constructor(respond) {
    super();
    this.respond = respond;
    this.terminated = false;
    this.received = [];
    FakeWorker.made.push(this);
  }
  postMessage(data, transfer) {
    this.received.push({ data, transfer });
    const answer = this.respond(data);
    if (answer === undefined) return;
    queueMicrotask(() => this.dispatchEvent(new MessageEvent('message', { data: answer })));
  }
  terminate() {
    this.terminated = true;
  }
}

function responding(respond, limit) {
  setWorkbookReaderForTests({ limit, worker: () => new FakeWorker(respond) });
}

// The piece the worker hands over for `rows`, each a list of cells: a text, or { text, rich, link,
// rowspan, colspan } for a cell with formatted markup, a link or a span.
function pieceOf(rows, columns = Math.max(1, ...rows.map((row) => row.length))) {
  const piece = { columns, rows: [], texts: [], spans: [], links: [], rich: [] };
  for (const row of rows) {
    piece.rows.push(row.length);
    for (const given of row) {
      const cell = typeof given === 'string' ? { text: given } : given;
      const index = piece.texts.length;
      piece.texts.push(cell.text ?? '');
      if (cell.rich !== undefined) piece.rich.push([index, cell.rich]);
      if (cell.link !== undefined) piece.links.push([index, cell.link]);
      if (cell.rowspan || cell.colspan) piece.spans.push(index, cell.rowspan ?? 1, cell.colspan ?? 1);
    }
  }
  return piece;
}

// A worker holding `sheets` (name -> list of rows, as pieceOf takes them), answering as the real one
// does.
function workbookWorker(sheets) {
  return (message) => {
    if (message.type === 'read') return { ok: true, names: Object.keys(sheets) };
    if (!Object.hasOwn(sheets, message.sheet)) return { ok: true, piece: null, next: null };
    const rows = sheets[message.sheet];
    const end = Math.min(rows.length, message.from + message.count);
    const piece = pieceOf(rows.slice(message.from, end));
    return { ok: true, piece, next: end < rows.length ? end : null };
  };
}

function fragmentOf(markup) {
  const template = document.createElement('template');
  setMarkup(template, raw(markup));
  return template.content;
}

beforeEach(() => {
  FakeWorker.made = [];
  document.body.innerHTML = '';
});
afterEach(() => {
  resetWorkbookReaderForTests();
  resetWorkbookViewerForTests();
  vi.useRealTimers();
});

describe('checking the worker answers', () => {
  it('keeps a list of text names', () => {
    expect(checkedNames({ ok: true, names: ['One', '__proto__', 'constructor'] })).toEqual([
      'One',
      '__proto__',
      'constructor',
    ]);
  });

  it.each([
    ['no answer', null, 'the workbook could not be read'],
    ['a failure with its message', { ok: false, message: 'Unsupported file 42' }, 'Unsupported file 42'],
    ['a failure without a text message', { ok: false, message: {} }, 'the workbook could not be read'],
    ['names that are not a list', { ok: true, names: 'a' }, 'the workbook could not be read'],
    ['a name that is not text', { ok: true, names: [{}] }, 'the workbook could not be read'],
  ])('refuses names from %s', (_, answer, message) => {
    expect(() => checkedNames(answer)).toThrow(message);
  });

  const piece = pieceOf([
    ['a', { text: 'b', link: 'https://example.com/' }],
    [{ text: '', rich: '<b>c</b>', rowspan: 2, colspan: 2 }],
  ]);

  it.each([
    ['a piece with more to come', { ok: true, piece, next: 20 }, { piece, next: 20 }],
    ['the last piece', { ok: true, piece, next: null }, { piece, next: null }],
    [
      'an empty piece',
      { ok: true, piece: pieceOf([], 0), next: null },
      { piece: pieceOf([], 0), next: null },
    ],
    ['a sheet the workbook lacks', { ok: true, piece: null, next: 30 }, { piece: null, next: null }],
  ])('keeps %s', (_, answer, expected) => {
    expect(checkedRows(answer, 10)).toEqual(expected);
  });

  const changed = (change) => ({ ok: true, piece: { ...piece, ...change }, next: null });

  it.each([
    ['markup in place of cells', { ok: true, piece: '<table></table>', next: null }],
    ['no column count', changed({ columns: -1 })],
    ['cell counts that do not add up to its texts', changed({ rows: [2, 2] })],
    ['a cell count that is not a whole number', changed({ rows: [2, 0.5, 0.5] })],
    ['a text that is not text', changed({ texts: ['a', {}, ''] })],
    ['a span past its cells', changed({ spans: [3, 2, 2] })],
    ['a span of no rows', changed({ spans: [2, 0, 2] })],
    ['spans out of order', changed({ spans: [2, 2, 2, 1, 1, 2] })],
    ['spans that are not triples', changed({ spans: [2, 2] })],
    ['a link that is not text', changed({ links: [[1, {}]] })],
    ['a link past its cells', changed({ links: [[3, 'https://example.com/']] })],
    [
      'formatted cells out of order',
      changed({
        rich: [
          [2, '<b>c</b>'],
          [1, '<i>d</i>'],
        ],
      }),
    ],
    ['formatted markup that is not text', changed({ rich: [[2, ['<b>c</b>']]] })],
    ['a next row that does not move on', { ok: true, piece, next: 10 }],
    ['a next row that is not a whole number', { ok: true, piece, next: 10.5 }],
    ['a next row given as text', { ok: true, piece, next: '20' }],
    ['a failure', { ok: false }],
  ])('refuses a piece with %s', (_, answer) => {
    expect(() => checkedRows(answer, 10)).toThrow('the workbook could not be read');
  });
});

describe('openWorkbookInWorker', () => {
  it('hands the bytes over, asks for rows one request at a time and keeps the worker until closed', async () => {
    responding(workbookWorker({ A: [['1'], ['2']] }));
    const bytes = new Uint8Array([1, 2, 3]).buffer;
    const book = await openWorkbookInWorker(bytes);
    expect(book.names).toEqual(['A']);
    const worker = FakeWorker.made[0];
    expect(worker.received[0]).toEqual({ data: { type: 'read', bytes }, transfer: [bytes] });
    const [first, second] = await Promise.all([book.rows('A', 0, 1), book.rows('A', 1, 1)]);
    expect(first).toEqual({ piece: pieceOf([['1']]), next: 1 });
    expect(second).toEqual({ piece: pieceOf([['2']]), next: null });
    expect(worker.terminated).toBe(false);
    book.close();
    expect(worker.terminated).toBe(true);
    await expect(book.rows('A', 0, 1)).rejects.toThrow('the workbook is closed');
  });

  it.each([
    ['reading', () => undefined],
    ['a piece of a sheet', (message) => (message.type === 'read' ? { ok: true, names: ['A'] } : undefined)],
  ])('ends a worker whose %s runs past the time limit', async (_, respond) => {
    vi.useFakeTimers();
    responding(respond, 5000);
    const failures = [];
    const opening = openWorkbookInWorker(new ArrayBuffer(1)).then((book) => book.rows('A', 0, 10));
    opening.catch((error) => failures.push(error.message));
    await vi.advanceTimersByTimeAsync(5000);
    await vi.waitFor(() => expect(failures).toEqual(['the workbook took too long to read']));
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it('ends the worker when the viewer no longer wants the workbook', async () => {
    responding(workbookWorker({ A: [] }));
    const controller = new AbortController();
    const book = await openWorkbookInWorker(new ArrayBuffer(1), { signal: controller.signal });
    controller.abort();
    expect(FakeWorker.made[0].terminated).toBe(true);
    await expect(book.rows('A', 0, 1)).rejects.toThrow('the workbook is no longer shown');
  });

  it('ends the worker at once for a viewer already gone', async () => {
    responding(workbookWorker({ A: [] }));
    await expect(openWorkbookInWorker(new ArrayBuffer(1), { signal: AbortSignal.abort() })).rejects.toThrow(
      'the workbook is no longer shown',
    );
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it.each([
    ['a refused answer', () => ({ ok: false, message: 'Unsupported file' }), 'Unsupported file'],
    ['names that are not text', () => ({ ok: true, names: [1] }), 'the workbook could not be read'],
  ])('fails on %s and ends the worker', async (_, respond, message) => {
    responding(respond);
    await expect(openWorkbookInWorker(new ArrayBuffer(1))).rejects.toThrow(message);
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it('fails with the worker error and ends the worker', async () => {
    setWorkbookReaderForTests({
      worker: () => {
        const w = new FakeWorker(() => undefined);
        w.postMessage = () =>
          queueMicrotask(() => w.dispatchEvent(Object.assign(new Event('error'), { message: 'boom' })));
        return w;
      },
    });
    await expect(openWorkbookInWorker(new ArrayBuffer(1))).rejects.toThrow('boom');
    expect(FakeWorker.made[0].terminated).toBe(true);
  });
});

describe('sanitiseCell', () => {
  // A DOM in which DOMPurify's tree walk does not work leaves markup as it came without saying so,
  // and the viewer must then refuse to show the cell: stand-ins give back what such a DOMPurify does.
  // What DOMPurify keeps and drops in a real engine is checked in Chromium (tests/browser).
  it.each([
    ['markup that is not a fragment', (markup) => markup],
    ['an element outside inline text', () => fragmentOf('<img src="x">')],
    ['a table inside a cell', () => fragmentOf('<table><tr><td>x</td></tr></table>')],
    ['an attribute outside the list', () => fragmentOf('<b onclick="1">x</b>')],
    ['a script link', () => fragmentOf('<a href="javascript:1">x</a>')],
  ])('refuses %s', async (_, sanitize) => {
    setSheetPurifierForTests({ sanitize });
    await expect(sanitiseCell('<b>x</b>')).rejects.toThrow('the sheet could not be shown safely');
  });

  it('passes formatted text with a web link', async () => {
    setSheetPurifierForTests({ sanitize: (markup) => fragmentOf(markup) });
    const fragment = await sanitiseCell('<b>x</b><a href="https://example.com/">y</a>');
    expect(fragment.querySelector('a').getAttribute('href')).toBe('https://example.com/');
    expect(fragment.textContent).toBe('xy');
  });
});

describe('renderWorkbook', () => {
  const book = {
    Budget: [['first']],
    '<b>Bold</b>': [['second']],
    ['__proto__']: [['third']],
  };

  // A stand-in purifier: parses the markup into a fragment without running anything.
  const parsingPurifier = {
    sanitize(markup) {
      return fragmentOf(new DOMParser().parseFromString(markup, 'text/html').body.innerHTML);
    },
  };

  beforeEach(() => setSheetPurifierForTests(parsingPurifier));

  async function shown(sheets = book) {
    responding(workbookWorker(sheets));
    const area = document.createElement('div');
    document.body.append(area);
    const view = await renderWorkbook(new Uint8Array([1]), area, { name: 'Ledger.xlsx' });
    return Object.assign(area, { view });
  }

  const tabs = (area) => [...area.querySelectorAll('.vw-tabs [role="tab"]')];
  const selected = (area) => tabs(area).map((t) => t.getAttribute('aria-selected'));
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('shows a tab bar with one tab per sheet and the first sheet', async () => {
    const area = await shown();
    const bar = area.querySelector('.vw-tabs');
    expect(bar.getAttribute('role')).toBe('tablist');
    expect(bar.getAttribute('aria-label')).toBe('Sheets');
    expect(tabs(area).map((t) => [t.type, t.dataset.s, t.textContent])).toEqual([
      ['button', 'Budget', 'Budget'],
      ['button', '<b>Bold</b>', '<b>Bold</b>'],
      ['button', '__proto__', '__proto__'],
    ]);
    expect(bar.querySelector('b')).toBe(null);
    expect(selected(area)).toEqual(['true', 'false', 'false']);
    expect(area.querySelector('.vw-sheet').textContent).toBe('first');
  });

  it('shows the sheet of a clicked tab, even one named __proto__', async () => {
    const area = await shown();
    tabs(area)[2].click();
    await vi.waitFor(() => expect(area.querySelector('.vw-sheet').textContent).toBe('third'));
    expect(selected(area)).toEqual(['false', 'false', 'true']);
    tabs(area)[1].click();
    await vi.waitFor(() => expect(area.querySelector('.vw-sheet').textContent).toBe('second'));
    expect(selected(area)).toEqual(['false', 'true', 'false']);
  });

  it.each([
    ['ArrowRight', 1],
    ['ArrowLeft', 2],
    ['End', 2],
    ['Home', 0],
  ])('moves along the tabs with %s', async (key, index) => {
    const area = await shown();
    tabs(area)[0].focus();
    tabs(area)[0].dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    await settled();
    expect(selected(area)[index]).toBe('true');
    expect(document.activeElement).toBe(tabs(area)[index]);
    expect(tabs(area).map((t) => t.tabIndex)).toEqual([0, 1, 2].map((i) => (i === index ? 0 : -1)));
  });

  it('writes every cell text as text, web links only, formatted cells sanitised and spans kept', async () => {
    const area = await shown({
      Cells: [
        ['<img src=x onerror=1>', 'two\nlines', { text: 'tab\there', colspan: 2 }],
        [
          { text: 'Script link', link: 'javascript:alert(1)' },
          { text: 'Web link', link: 'https://example.com/"x' },
          { rich: '<b>bold</b> <i>part</i>', rowspan: 2 },
        ],
        ['', 'quote \' & "double"'],
      ],
    });
    const cells = [...area.querySelectorAll('.vw-sheet td')];
    expect(cells.map((td) => td.textContent)).toEqual([
      '<img src=x onerror=1>',
      'twolines',
      'tab\there',
      'Script link',
      'Web link',
      'bold part',
      '',
      'quote \' & "double"',
    ]);
    expect(area.querySelectorAll('.vw-sheet img')).toHaveLength(0);
    expect(cells[1].querySelectorAll('br')).toHaveLength(1);
    expect([...area.querySelectorAll('.vw-sheet a')].map((a) => a.getAttribute('href'))).toEqual([
      null,
      'https://example.com/"x',
    ]);
    expect(cells[5].querySelector('b').textContent).toBe('bold');
    expect(cells.map((td) => [td.rowSpan, td.colSpan])).toEqual([
      [1, 1],
      [1, 1],
      [1, 2],
      [1, 1],
      [1, 1],
      [2, 1],
      [1, 1],
      [1, 1],
    ]);
  });

  const rowsOf = (prefix, count) => Array.from({ length: count }, (_, i) => [`${prefix}${i}`]);
  const cellTexts = (area) => [...area.querySelectorAll('.vw-sheet td')].map((td) => td.textContent);
  const rowRequests = () =>
    FakeWorker.made[0].received.map((r) => r.data).filter((data) => data.type === 'rows');

  it('shows the first rows of a long sheet at once and every row in the end, the rest in tables of the same columns', async () => {
    const area = await shown({ Long: rowsOf('r', 2500), Short: [['s']] });
    const firstRows = cellTexts(area);
    expect(firstRows.length).toBeGreaterThan(0);
    expect(firstRows.length).toBeLessThan(2500);
    expect(firstRows).toEqual(
      rowsOf('r', 2500)
        .slice(0, firstRows.length)
        .map((_, i) => `r${i}`),
    );
    await area.view.drawn;
    expect(cellTexts(area)).toEqual(Array.from({ length: 2500 }, (_, i) => `r${i}`));
    // Tables of at most 200 rows, each in a part of its own, all with the same columns; every part
    // keeps its measured size once the sheet is drawn.
    const parts = [...area.querySelectorAll('.vw-sheet > .vw-part')];
    const tables = parts.map((part) => part.querySelector(':scope > table'));
    expect(tables.map((t) => t.rows.length)).toEqual([...Array(12).fill(200), 100]);
    expect(tables.every((t) => t.querySelectorAll(':scope > colgroup > col').length === 1)).toBe(true);
    expect(parts.every((part) => part.classList.contains('vw-done'))).toBe(true);
    // Each piece holds no more cells than the page lays out well within a frame.
    const requests = rowRequests();
    expect(requests.length).toBeGreaterThan(1);
    expect(requests.every((r) => r.sheet === 'Long' && r.count <= 20000)).toBe(true);
    expect(requests.map((r) => r.from)).toEqual(
      [...new Set(requests.map((r) => r.from))].sort((a, b) => a - b),
    );
  });

  // The page's clock stands still but while rows are read back after they are laid out, each read
  // taking `readMs`: the rows asked for grow twice over while pieces cost nothing, and a piece whose
  // laying out is dear makes the next one smaller, in whichever task the engine lays it out.
  it.each([
    ['cost nothing', 0, (counts) => expect(counts.slice(0, 4)).toEqual([60, 120, 240, 480])],
    [
      'take long to lay out',
      10,
      (counts) => {
        expect(counts.slice(0, 2)).toEqual([60, 120]);
        expect(counts[2]).toBeLessThan(counts[1] * 2);
      },
    ],
  ])('sizes each piece by what the last one cost: pieces that %s', async (_, readMs, expectCounts) => {
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    const read = Element.prototype.getBoundingClientRect;
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function laidOut() {
      now += readMs;
      return read.call(this);
    });
    try {
      const area = await shown({ Long: rowsOf('r', 2500) });
      await area.view.drawn;
      expect(cellTexts(area).length).toBe(2500);
      expectCounts(rowRequests().map((r) => r.count));
    } finally {
      vi.restoreAllMocks();
    }
  });

  it('shows only the newly chosen sheet when a tab is chosen while a long sheet is drawn', async () => {
    const area = await shown({ Long: rowsOf('long', 3000), Short: rowsOf('short', 2) });
    expect(cellTexts(area).length).toBeLessThan(3000);
    const longAsked = () => rowRequests().filter((r) => r.sheet === 'Long').length;
    const askedBefore = longAsked();
    tabs(area)[1].click();
    await vi.waitFor(() => expect(cellTexts(area)).toEqual(['short0', 'short1']));
    await area.view.drawn;
    // Whatever the long sheet's draw still had on its way is dropped.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(cellTexts(area)).toEqual(['short0', 'short1']);
    // The long sheet is no longer asked for.
    expect(longAsked()).toBe(askedBefore);
    expect(selected(area)).toEqual(['false', 'true']);
    expect(area.querySelector('.vw-sheet').getAttribute('aria-label')).toBe('Short');
  });

  // A worker for one long sheet whose pieces after the first fail with `failure`, if given.
  const longSheetWorker = (failure) => (request) =>
    request.type === 'rows' && request.from > 0 && failure
      ? failure
      : workbookWorker({
          Long: rowsOf('r', 2500).map((row, i) => (i === 100 ? [{ rich: '<i>r100</i>' }] : row)),
        })(request);
  // A sanitiser that hands the formatted cell of row 100 back as it came, as DOMPurify does in an
  // engine where it cannot work.
  const refusingPurifier = {
    sanitize: (markup) => (markup.includes('>r100<') ? markup : parsingPurifier.sanitize(markup)),
  };

  it.each([
    ['a piece that is not shown safely', refusingPurifier, null, 'the sheet could not be shown safely'],
    ['a worker failing on a later piece', parsingPurifier, { ok: false, message: 'gone' }, 'gone'],
  ])('replaces the sheet with the failure after %s', async (_, purifier, failure, message) => {
    setSheetPurifierForTests(purifier);
    responding(longSheetWorker(failure));
    const area = document.createElement('div');
    document.body.append(area);
    const view = await renderWorkbook(new Uint8Array([1]), area, { name: 'Ledger.xlsx' });
    expect(cellTexts(area).length).toBeGreaterThan(0);
    await view.drawn;
    const note = area.querySelector('.vw-sheet p.f-empty');
    expect(note.getAttribute('role')).toBe('alert');
    expect(note.textContent).toBe(`Couldn't open Ledger.xlsx: ${message}`);
    expect(area.querySelectorAll('.vw-sheet td')).toHaveLength(0);
  });

  it('shows the failure in the sheet area when a chosen sheet cannot be had', async () => {
    const area = await shown();
    FakeWorker.made[0].respond = () => ({ ok: false, message: 'gone' });
    tabs(area)[1].click();
    await vi.waitFor(() =>
      expect(area.querySelector('.vw-sheet [role="alert"]')?.textContent).toBe(
        "Couldn't open Ledger.xlsx: gone",
      ),
    );
  });

  it('leaves the sheet area empty for a workbook without sheets', async () => {
    responding(workbookWorker({}));
    const area = document.createElement('div');
    await renderWorkbook(new ArrayBuffer(1), area);
    expect(area.querySelectorAll('[role="tab"]')).toHaveLength(0);
    expect(area.querySelector('.vw-sheet').childNodes).toHaveLength(0);
  });

  it('rejects with the reader message', async () => {
    responding(() => ({ ok: false, message: 'Unsupported file' }));
    await expect(renderWorkbook(new ArrayBuffer(1), document.createElement('div'))).rejects.toThrow(
      'Unsupported file',
    );
  });
});

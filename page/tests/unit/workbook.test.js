import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  checkedSheets,
  readWorkbookInWorker,
  resetWorkbookReaderForTests,
  setWorkbookReaderForTests,
} from '../../src/viewers/workbook_reader.js';
import {
  renderWorkbook,
  resetWorkbookViewerForTests,
  sanitiseSheet,
  setSheetPurifierForTests,
} from '../../src/viewers/workbook.js';
import { raw, setMarkup } from '../../src/html.js';

// A stand-in for the workbook worker: answers each message with `answer` (or never, when it is
// undefined) and records whether it was ended.
class FakeWorker extends EventTarget {
  static made = [];
  constructor(answer) {
    super();
    this.answer = answer;
    this.terminated = false;
    this.received = [];
    FakeWorker.made.push(this);
  }
  postMessage(data) {
    this.received.push(data);
    if (this.answer === undefined) return;
    queueMicrotask(() => this.dispatchEvent(new MessageEvent('message', { data: this.answer })));
  }
  terminate() {
    this.terminated = true;
  }
}

function answering(answer, limit) {
  setWorkbookReaderForTests({ limit, worker: () => new FakeWorker(answer) });
}

function fragmentOf(markup) {
  const template = document.createElement('template');
  setMarkup(template, raw(markup));
  return template.content;
}

const sheet = (rows) => `<html><body><table>${rows}</table></body></html>`;

beforeEach(() => {
  FakeWorker.made = [];
  document.body.innerHTML = '';
});
afterEach(() => {
  resetWorkbookReaderForTests();
  resetWorkbookViewerForTests();
  vi.useRealTimers();
});

describe('checkedSheets', () => {
  it('keeps string names and their markup, own entries only', () => {
    const { names, sheets } = checkedSheets({
      ok: true,
      names: ['One', '__proto__', 'constructor', 'Empty'],
      html: ['<table></table>', '<table>p</table>', '<table>c</table>', null],
    });
    expect(names).toEqual(['One', '__proto__', 'constructor', 'Empty']);
    expect([...sheets.keys()]).toEqual(['One', '__proto__', 'constructor']);
    expect(sheets.get('toString')).toBeUndefined();
  });

  it.each([
    ['no answer', null, 'the workbook could not be read'],
    ['a failure with its message', { ok: false, message: 'Unsupported file 42' }, 'Unsupported file 42'],
    ['names that are not a list', { ok: true, names: 'a', html: [] }, 'the workbook could not be read'],
    ['a name that is not text', { ok: true, names: [{}], html: ['x'] }, 'the workbook could not be read'],
    ['lists of different lengths', { ok: true, names: ['a'], html: [] }, 'the workbook could not be read'],
  ])('refuses %s', (_, answer, message) => {
    expect(() => checkedSheets(answer)).toThrow(message);
  });
});

describe('readWorkbookInWorker', () => {
  it('sends the bytes, resolves with the sheets and ends the worker', async () => {
    answering({ ok: true, names: ['A'], html: ['<table></table>'] });
    const bytes = new Uint8Array([1, 2, 3]).buffer;
    const book = await readWorkbookInWorker(bytes);
    expect(book.names).toEqual(['A']);
    expect(FakeWorker.made[0].received[0]).toBe(bytes);
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it('ends a worker that runs past the time limit', async () => {
    vi.useFakeTimers();
    answering(undefined, 5000);
    const reading = readWorkbookInWorker(new ArrayBuffer(1));
    const failed = expect(reading).rejects.toThrow('the workbook took too long to read');
    await vi.advanceTimersByTimeAsync(5000);
    await failed;
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it('ends the worker when the viewer no longer wants the workbook', async () => {
    answering(undefined);
    const controller = new AbortController();
    const reading = readWorkbookInWorker(new ArrayBuffer(1), { signal: controller.signal });
    controller.abort();
    await expect(reading).rejects.toThrow();
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it('fails with the worker error and ends the worker', async () => {
    setWorkbookReaderForTests({
      worker: () => {
        const w = new FakeWorker(undefined);
        w.postMessage = () =>
          queueMicrotask(() => w.dispatchEvent(Object.assign(new Event('error'), { message: 'boom' })));
        return w;
      },
    });
    await expect(readWorkbookInWorker(new ArrayBuffer(1))).rejects.toThrow('boom');
    expect(FakeWorker.made[0].terminated).toBe(true);
  });
});

describe('sanitiseSheet', () => {
  // DOMPurify's tree walk does not work in happy-dom: it hands markup back as it came without saying
  // so, and the viewer must then refuse to show the sheet. What DOMPurify keeps and drops in a real
  // engine is checked in Chromium (tests/browser).
  it('refuses a sheet that DOMPurify left unsanitised', async () => {
    await expect(sanitiseSheet(sheet('<tr><td><img src=x onerror="1">x</td></tr>'))).rejects.toThrow(
      'the sheet could not be shown safely',
    );
  });

  it('passes a plain table', async () => {
    const fragment = await sanitiseSheet(
      sheet('<tr><td colspan="2"><a href="https://example.com/">x</a></td></tr>'),
    );
    expect(fragment.querySelector('td a').getAttribute('href')).toBe('https://example.com/');
  });

  it.each([
    ['markup that is not a fragment', (markup) => markup],
    ['an element outside tables', () => fragmentOf('<table><tr><td><img src="x"></td></tr></table>')],
    ['an attribute outside the list', () => fragmentOf('<table><tr><td onclick="1">x</td></tr></table>')],
    ['a script link', () => fragmentOf('<table><tr><td><a href="javascript:1">x</a></td></tr></table>')],
  ])('refuses %s', async (_, sanitize) => {
    setSheetPurifierForTests({ sanitize });
    await expect(sanitiseSheet(sheet('<tr><td>x</td></tr>'))).rejects.toThrow(
      'the sheet could not be shown safely',
    );
  });
});

describe('renderWorkbook', () => {
  const answer = {
    ok: true,
    names: ['Budget', '<b>Bold</b>', '__proto__'],
    html: [
      sheet('<tr><td>first</td></tr>'),
      sheet('<tr><td>second</td></tr>'),
      sheet('<tr><td>third</td></tr>'),
    ],
  };

  // A stand-in purifier: parses the markup into a fragment without running anything.
  const parsingPurifier = {
    sanitize(markup) {
      return fragmentOf(new DOMParser().parseFromString(markup, 'text/html').body.innerHTML);
    },
  };

  beforeEach(() => setSheetPurifierForTests(parsingPurifier));

  async function shown() {
    answering(answer);
    const area = document.createElement('div');
    document.body.append(area);
    await renderWorkbook(new Uint8Array([1]), area);
    return area;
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

  it('leaves the sheet area empty for a workbook without sheets', async () => {
    answering({ ok: true, names: [], html: [] });
    const area = document.createElement('div');
    await renderWorkbook(new ArrayBuffer(1), area);
    expect(area.querySelectorAll('[role="tab"]')).toHaveLength(0);
    expect(area.querySelector('.vw-sheet').childNodes).toHaveLength(0);
  });

  it('rejects with the reader message', async () => {
    answering({ ok: false, message: 'Unsupported file' });
    await expect(renderWorkbook(new ArrayBuffer(1), document.createElement('div'))).rejects.toThrow(
      'Unsupported file',
    );
  });
});

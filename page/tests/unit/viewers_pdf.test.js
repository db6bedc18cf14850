// The PDF viewer over a stand-in pdf.js: page order and labels, the page limit, the measured width,
// stopping when the engine refuses a canvas, and destroying the document when the load goes stale.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { driveApi } from '../../src/drive.js';
import { loadPdfjs } from '../../src/viewers/libs.js';
import { loadViewer, resetViewersForTests } from '../../src/viewers.js';

vi.mock('../../src/drive.js', async (importOriginal) => {
  const actual = await importOriginal();
  return { ...actual, driveApi: { blob: vi.fn(), download: vi.fn() } };
});
vi.mock('../../src/viewers/libs.js', () => ({ loadPdfjs: vi.fn(), loadJsZip: vi.fn() }));

// A document of `numPages` pages of 200 × 100 points. `renders` records each drawn page number;
// `refuseFrom` makes the engine refuse a canvas from that page on; `failPage` makes that page's
// drawing fail; `gate` holds each drawing until the test lets it go.
function fakePdf({ numPages, refuseFrom = Infinity, failPage = 0, gate = null }) {
  const state = { renders: [], destroyed: 0, getDocument: null };
  const doc = {
    numPages,
    async getPage(n) {
      return {
        getViewport: ({ scale }) => ({ width: 200 * scale, height: 100 * scale }),
        render: ({ canvasContext }) => {
          expect(canvasContext).toBeTruthy();
          state.renders.push(n);
          return {
            promise: (async () => {
              if (gate) await gate(n);
              if (n === failPage) throw new Error('bad page');
            })(),
          };
        },
        cleanup: () => true,
      };
    },
  };
  state.getDocument = vi.fn(() => ({
    promise: Promise.resolve(doc),
    destroy: () => {
      state.destroyed += 1;
      return Promise.resolve();
    },
  }));
  loadPdfjs.mockResolvedValue({ getDocument: state.getDocument });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function getContext() {
    const page = Number(this.getAttribute('aria-label').split(' ')[1]);
    return page >= refuseFrom ? null : { page };
  });
  return state;
}

let area;
beforeEach(() => {
  driveApi.blob.mockResolvedValue(new Blob(['%PDF-1.4']));
  area = document.createElement('div');
  Object.defineProperty(area, 'clientWidth', { value: 532 });
  document.body.append(area);
  window.devicePixelRatio = 2;
});

afterEach(() => {
  resetViewersForTests();
  area.remove();
  vi.restoreAllMocks();
  driveApi.blob.mockReset();
  loadPdfjs.mockReset();
  window.devicePixelRatio = 1;
});

const node = { id: 'p1', name: 'Long.pdf', kind: 'file', mime: 'application/pdf', size: 100 };
const labels = () => [...area.querySelectorAll('canvas.vw-page')].map((c) => c.getAttribute('aria-label'));

describe('drawing', () => {
  it('draws at most 200 pages in order, labelled with the full count, at the measured width', async () => {
    const pdf = fakePdf({ numPages: 350 });
    await loadViewer(node, 'pdf', area);
    expect(pdf.getDocument).toHaveBeenCalledWith({ data: expect.any(Uint8Array), isEvalSupported: false });
    expect(pdf.renders).toEqual(Array.from({ length: 200 }, (_, i) => i + 1));
    expect(labels()).toHaveLength(200);
    expect(labels()[0]).toBe('Page 1 of 350');
    expect(labels().at(-1)).toBe('Page 200 of 350');
    const canvas = area.querySelector('canvas');
    // 532 - 32 = 500 CSS pixels; 200 points at scale 2.5, doubled for the pixel ratio.
    expect(canvas.style.width).toBe('500px');
    expect([canvas.width, canvas.height]).toEqual([1000, 500]);
    expect(canvas.getAttribute('role')).toBe('img');
    expect(area.querySelector('.f-empty')).toBeNull();
  });

  it('keeps the pages already drawn when the engine refuses another canvas', async () => {
    fakePdf({ numPages: 10, refuseFrom: 4 });
    await loadViewer(node, 'pdf', area);
    expect(labels()).toEqual(['Page 1 of 10', 'Page 2 of 10', 'Page 3 of 10']);
    expect(area.querySelector('[role="alert"]')).toBeNull();
  });

  it('keeps the pages above a page whose drawing fails', async () => {
    fakePdf({ numPages: 10, failPage: 3 });
    await loadViewer(node, 'pdf', area);
    expect(labels()).toEqual(['Page 1 of 10', 'Page 2 of 10']);
  });

  it('reports a document whose first page cannot be drawn', async () => {
    fakePdf({ numPages: 10, failPage: 1 });
    await loadViewer(node, 'pdf', area);
    expect(area.querySelector('[role="alert"]').textContent).toBe("Couldn't open Long.pdf: bad page");
  });
});

describe('stale loads', () => {
  it('stops drawing and destroys the document when the area is loaded again', async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const first = fakePdf({ numPages: 50, gate: (n) => (n === 2 ? held : null) });
    const running = loadViewer(node, 'pdf', area);
    await vi.waitFor(() => expect(first.renders).toContain(2));
    const second = fakePdf({ numPages: 3 });
    await loadViewer(node, 'pdf', area);
    expect(first.destroyed).toBe(1);
    release();
    await running;
    // Only the second document's pages are in the area, and the first drew nothing more.
    expect(labels()).toEqual(['Page 1 of 3', 'Page 2 of 3', 'Page 3 of 3']);
    expect(first.renders).toEqual([1, 2]);
    expect(second.destroyed).toBe(0);
  });
});

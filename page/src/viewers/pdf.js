// The PDF viewer: up to PDF_PAGE_LIMIT pages drawn one after another into canvases at the display's
// pixel density, each labelled with its number and the document's full page count.
import { loadPdfjs } from './libs.js';

export const PDF_PAGE_LIMIT = 200;
const MAX_PAGE_WIDTH = 1000;
const AREA_PADDING = 32;

// The page width in CSS pixels, measured once for the whole document. An area that is not laid out
// (its window hidden) measures 0; a page must still have a positive width to be drawn at all.
export function pageWidth(clientWidth) {
  return Math.max(1, Math.min(clientWidth - AREA_PADDING, MAX_PAGE_WIDTH));
}

// How a page's canvas is drawn: on the processor, as pdf.js's own viewer draws its pages unless told
// otherwise. An accelerated canvas keeps each page as a texture of the graphics driver, and WebKit's
// graphics stack does not give all of that back when the canvas goes: with the software driver of a
// machine without a graphics card, a desktop that opened a PDF many times held more memory every time.
const PAGE_CONTEXT = { willReadFrequently: true };

// A canvas for one page, or null when the engine refuses to give it memory (WebKit caps the memory
// of all canvases together; a canvas beyond the cap has no context).
function pageCanvas(viewport, cssWidth, n, total) {
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  canvas.style.width = `${cssWidth}px`;
  canvas.className = 'vw-page';
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', `Page ${n} of ${total}`);
  let context;
  try {
    context = canvas.getContext('2d', PAGE_CONTEXT);
  } catch {
    return null;
  }
  return context ? { canvas, context } : null;
}

async function drawPage(ctx, doc, n, width) {
  const page = await doc.getPage(n);
  if (!ctx.isCurrent()) return false;
  const base = page.getViewport({ scale: 1 });
  const viewport = page.getViewport({ scale: (width / base.width) * (window.devicePixelRatio || 1) });
  const made = pageCanvas(viewport, width, n, doc.numPages);
  if (!made) return false;
  ctx.area.append(made.canvas);
  // A page's pixels are given back when its viewer closes, not whenever the engine next collects
  // garbage: a canvas of no size holds no memory.
  ctx.onCleanup(() => {
    made.canvas.width = 0;
    made.canvas.height = 0;
  });
  try {
    await page.render({ canvasContext: made.context, viewport }).promise;
  } catch (error) {
    // A page whose drawing fails for lack of memory ends the document here; the pages above stay.
    made.canvas.remove();
    if (!ctx.isCurrent() || n > 1) return false;
    throw error;
  } finally {
    page.cleanup();
  }
  return ctx.isCurrent();
}

export async function showPdf(ctx) {
  const pdfjs = await loadPdfjs();
  if (!ctx.isCurrent()) return;
  const bytes = new Uint8Array(await ctx.blob.arrayBuffer());
  if (!ctx.isCurrent()) return;
  const task = pdfjs.getDocument({ data: bytes, isEvalSupported: false });
  // Destroying the loading task destroys its document and ends its worker as well.
  ctx.onCleanup(() => task.destroy());
  const doc = await task.promise;
  if (!ctx.isCurrent()) return;
  ctx.show();
  const width = pageWidth(ctx.area.clientWidth);
  const last = Math.min(doc.numPages, PDF_PAGE_LIMIT);
  for (let n = 1; n <= last; n += 1) {
    if (!(await drawPage(ctx, doc, n, width))) return;
  }
}

// The viewers' libraries, each a chunk of its own that is loaded the first time a viewer needs it and
// never part of the page's main script. A failed import is not remembered, so the next opening tries
// again.
import pdfWorkerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

let pdfjs = null;

export async function loadJsZip() {
  const module = await import('jszip');
  return module.default;
}

// The worker's address comes from the build (its name carries a content hash) and is made absolute
// against this script's own address, as pdf.js resolves it from elsewhere.
export async function loadPdfjs() {
  if (pdfjs) return pdfjs;
  const module = await import('pdfjs-dist');
  module.GlobalWorkerOptions.workerSrc = new URL(pdfWorkerUrl, import.meta.url).href;
  pdfjs = module;
  return module;
}

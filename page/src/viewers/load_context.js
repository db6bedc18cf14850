// One load of a viewer's content area at a time. Every load gets a context; starting another load in
// the same area, closing its window or signing out makes the previous context stale: its signal aborts,
// its cleanups run (object URLs revoked, PDF documents and their workers destroyed), and everything it
// would still write into the area is dropped. Per-kind renderers receive the context and use nothing
// else to reach the area, so two loads can never interleave in one window.
//
// What a renderer gets:
//   ctx.node, ctx.kind, ctx.area    the file, the viewer kind and the content element
//   ctx.blob                        the fetched content (set before the renderer runs)
//   ctx.isCurrent()                 false once the load is superseded, closed or signed out
//   ctx.signal                      an AbortSignal that aborts at the same moment
//   ctx.onCleanup(fn)               runs fn when the load ends (at once when it already has)
//   ctx.objectUrl(blob, type)       an object URL of the blob re-typed to `type`, revoked with the load
//   ctx.show(...nodes)              replaces the area's content, only while the load is current
//   ctx.setMarkup(markup)           the same with markup built by the html tag
//   ctx.showNote(text, alert)       the same with one paragraph of text (class f-empty, role alert)

import { setMarkup } from '../html.js';

// The current context of each content area.
let current = new WeakMap();
// Areas whose load still holds resources, so that a test's reset can end them without knowing windows.
let live = new Set();

function runCleanups(cleanups) {
  for (const cleanup of cleanups.splice(0).reverse()) {
    try {
      const result = cleanup();
      // A cleanup that fails later (pdf.js's destroy() is a promise) must not surface as unhandled.
      if (result && typeof result.then === 'function') result.then(undefined, () => {});
    } catch {
      // A failed cleanup must not stop the others.
    }
  }
}

// The one-line messages of a content area: "Loading…", a failure, a file that cannot be shown.
export function noteElement(text, alert = false) {
  const p = document.createElement('p');
  p.className = 'f-empty';
  if (alert) p.setAttribute('role', 'alert');
  p.textContent = text;
  return p;
}

function makeContext(node, kind, area) {
  const controller = new AbortController();
  const cleanups = [];
  const ctx = {
    node,
    kind,
    area,
    blob: null,
    signal: controller.signal,
    isCurrent: () => !controller.signal.aborted,
    onCleanup(fn) {
      if (controller.signal.aborted) runCleanups([fn]);
      else cleanups.push(fn);
    },
    objectUrl(blob, type) {
      const url = URL.createObjectURL(new Blob([blob], { type }));
      ctx.onCleanup(() => URL.revokeObjectURL(url));
      return url;
    },
    show(...nodes) {
      if (ctx.isCurrent()) area.replaceChildren(...nodes);
    },
    showNote(text, alert = false) {
      ctx.show(noteElement(text, alert));
    },
    setMarkup(markup) {
      // Markup comes from the html tag, which has escaped every outside value in it.
      if (ctx.isCurrent()) setMarkup(area, markup);
    },
  };
  const end = () => {
    controller.abort();
    runCleanups(cleanups);
  };
  return { ctx, end };
}

// Ends the load running in `area`, if any, and starts a new one there.
export function beginLoad(node, kind, area) {
  releaseArea(area);
  const { ctx, end } = makeContext(node, kind, area);
  current.set(area, { ctx, end });
  live.add(area);
  return ctx;
}

// Ends the load of one area: its window closed, or its caller no longer shows it.
export function releaseArea(area) {
  const entry = current.get(area);
  if (!entry) return;
  current.delete(area);
  live.delete(area);
  entry.end();
}

export function resetLoadsForTests() {
  for (const area of [...live]) releaseArea(area);
  current = new WeakMap();
  live = new Set();
}

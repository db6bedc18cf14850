// The Finder's preview pane: the selected node's picture, name and details, its actions, and for small
// enough images, media and text files their content. Content that arrives after the pane has moved on
// is dropped, and every object URL the pane makes is revoked when the pane moves on or closes (with its
// view, also when every window closes at sign-out).
import { html, raw, setMarkup } from '../html.js';
import { classifyNode, formatSize } from '../filekinds.js';
import { fileIcon } from '../icons.js';
import { driveApi } from '../drive.js';

// Inline previews read the whole file into memory, so larger files show their details only.
export const PREVIEW_BYTE_LIMIT = 209715200;
export const PREVIEW_TEXT_LIMIT = 20000;
// A UTF-8 character takes at most 4 bytes, so this prefix holds the first PREVIEW_TEXT_LIMIT characters.
const TEXT_PREFIX_BYTES = PREVIEW_TEXT_LIMIT * 4;
const CONTENT_KINDS = new Set(['image', 'video', 'audio', 'text']);

// Open panes, so that a test can close what the last one left.
let livePanes = new Set();

export function resetPreviewsForTests() {
  for (const pane of livePanes) pane.close();
  livePanes = new Set();
}

// What the preview of a node needs: "none" (details only), "pdf" (the PDF Viewer button) or the kind of
// content to fetch.
export function previewPlan(node) {
  const kind = classifyNode(node);
  if (kind === 'folder' || Number(node.size) > PREVIEW_BYTE_LIMIT) return 'none';
  if (kind === 'pdf') return 'pdf';
  return CONTENT_KINDS.has(kind) ? kind : 'none';
}

export function kindText(node) {
  if (node.kind === 'folder') return 'Folder';
  return node.mime || classifyNode(node);
}

function modifiedText(value) {
  const date = new Date(value);
  return value == null || Number.isNaN(date.getTime()) ? '' : date.toLocaleString();
}

function actionsMarkup(node, plan) {
  if (node.kind === 'folder') return html`<button type="button" class="btn pv-open">Open</button>`;
  // A PDF opens in the PDF Viewer, which draws it on canvases. A link to the file's content would let
  // the web engine show whatever the server's type says, so an HTML file named .pdf would run as a page
  // of this origin.
  const pdf = plan === 'pdf' ? html`<button type="button" class="btn pv-pdf">Open PDF</button>` : '';
  return html`${pdf}<button type="button" class="btn pv-dl">Download</button>`;
}

function detailsMarkup(node, plan) {
  const kind = classifyNode(node);
  return html`<div class="pv-media">${raw(fileIcon(kind, 96))}</div>
    <h4>${node.name}</h4>
    <dl>
      <dt>Kind</dt>
      <dd>${kindText(node)}</dd>
      <dt>Size</dt>
      <dd>${formatSize(node.size)}</dd>
      <dt>Modified</dt>
      <dd>${modifiedText(node.updatedAt)}</dd>
    </dl>
    <div class="pv-acts">${actionsMarkup(node, plan)}</div>`;
}

async function textPrefix(blob) {
  const bytes = await blob.slice(0, TEXT_PREFIX_BYTES).arrayBuffer();
  return new TextDecoder().decode(bytes).slice(0, PREVIEW_TEXT_LIMIT);
}

function mediaElement(tag, url, name) {
  const el = document.createElement(tag);
  el.src = url;
  el.controls = true;
  el.setAttribute('aria-label', name);
  if (tag === 'video') el.playsInline = true;
  return el;
}

// The content element for a kind; makeUrl is called only for kinds that show an object URL.
async function contentFor(plan, blob, node, makeUrl) {
  if (plan === 'text') {
    const pre = document.createElement('pre');
    pre.className = 'pv-txt';
    pre.tabIndex = 0;
    pre.textContent = await textPrefix(blob);
    return [pre];
  }
  const url = makeUrl(blob);
  if (plan === 'image') {
    const img = document.createElement('img');
    img.alt = node.name;
    img.src = url;
    return [img];
  }
  if (plan === 'video') return [mediaElement('video', url, node.name)];
  const icon = document.createElement('template');
  setMarkup(icon, raw(fileIcon('audio', 96)));
  return [icon.content, mediaElement('audio', url, node.name)];
}

// A pane controller for one Finder view. `pane` is the view's preview aside, `button` its Preview
// toggle; `actions` runs what the pane's buttons offer: open(node) for a folder, download(node) and
// openPdf(node). The pane closes when `signal` aborts (the view went away).
export function createPreviewPane({ pane, button, actions, signal }) {
  let token = 0;
  let url = null;
  let shown = null;

  function forgetUrl() {
    if (url) URL.revokeObjectURL(url);
    url = null;
  }

  // Everything a late answer could still add is cut off by the new token.
  function clear() {
    token += 1;
    forgetUrl();
    shown = null;
  }

  async function loadContent(node, plan, mine) {
    try {
      const blob = await driveApi.blob(node.id);
      if (mine !== token) return;
      const parts = await contentFor(plan, blob, node, (b) => {
        url = URL.createObjectURL(b);
        return url;
      });
      if (mine !== token) return;
      pane.querySelector('.pv-media')?.replaceChildren(...parts);
    } catch {
      // A preview is an extra: the pane keeps the details it shows.
    }
  }

  // open: the pane's flag; node: the selected node from the view's cache, or null.
  function update({ open, node }) {
    button?.setAttribute('aria-pressed', String(Boolean(open)));
    pane.hidden = !open;
    clear();
    if (!open) {
      // Nothing hidden keeps playing or holding content.
      pane.replaceChildren();
      return;
    }
    if (!node) {
      setMarkup(pane, html`<p class="f-empty">Select a file to preview it.</p>`);
      return;
    }
    shown = node;
    const plan = previewPlan(node);
    setMarkup(pane, detailsMarkup(node, plan));
    if (plan !== 'none' && plan !== 'pdf') loadContent(node, plan, token);
  }

  function onClick(event) {
    const target = event.target instanceof Element ? event.target.closest('button') : null;
    if (!target || !shown) return;
    if (target.classList.contains('pv-open')) actions.open(shown);
    else if (target.classList.contains('pv-dl')) actions.download(shown);
    else if (target.classList.contains('pv-pdf')) actions.openPdf(shown);
  }

  const controller = {
    update,
    close() {
      clear();
      livePanes.delete(controller);
    },
  };
  pane.addEventListener('click', onClick, { signal });
  signal?.addEventListener('abort', () => controller.close(), { once: true });
  livePanes.add(controller);
  return controller;
}

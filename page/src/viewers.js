// The file viewers: which viewers and suite apps a file is offered, the Open With submenu, the viewer
// window, loading a viewer's content and saving a file. The per-kind renderers live in ./viewers/;
// the libraries they need are chunks loaded on first use.
import '../styles/viewers.css';
import { html, setMarkup } from './html.js';
import { driveApi } from './drive.js';
import { showToast } from './toast.js';
import { formatSize } from './filekinds.js';
import { openWindow } from './windows.js';
import {
  isViewerKind,
  suiteAppsFor,
  viewerNames,
  viewersFor,
  viewerWindowId,
  viewerWindowSize,
} from './viewers/offer.js';
import { beginLoad, noteElement, releaseArea, resetLoadsForTests } from './viewers/load_context.js';
import { isTooLarge, showInfo, showTooLarge } from './viewers/info.js';

export { viewerNames, viewersFor, suiteAppsFor };

// Saving a file is a chunk of its own, loaded with the first download. Never rejects: a failure, the
// chunk's own included, becomes the error notice.
export function downloadNode(node) {
  return import('./viewers/download.js').then(
    (module) => module.downloadNode(node),
    (error) => showToast(`Download failed: ${error?.message ?? error}`, true),
  );
}

const noHooks = { app: () => {}, appName: () => undefined, folder: () => {} };
let hooks = noHooks;
// Open viewer windows (window records) with their content area and the controller of their listeners;
// a window's close (also when every window closes at sign-out) releases what its load holds.
let openViewers = new Map();

export function setViewerHooks({ app, appName, folder } = {}) {
  hooks = {
    app: typeof app === 'function' ? app : noHooks.app,
    appName: typeof appName === 'function' ? appName : noHooks.appName,
    folder: typeof folder === 'function' ? folder : noHooks.folder,
  };
}

// Each renderer is a chunk of its own, loaded the first time a file of its kind is shown, so that the
// desktop starts without them.
const renderers = {
  preview: () => import('./viewers/media.js').then((m) => m.showPreview),
  media: () => import('./viewers/media.js').then((m) => m.showMedia),
  pdf: () => import('./viewers/pdf.js').then((m) => m.showPdf),
  document: () => import('./viewers/document.js').then((m) => m.showDocument),
  text: () => import('./viewers/text.js').then((m) => m.showText),
  zip: () => import('./viewers/zip.js').then((m) => m.showZip),
};

const LOADING_TEXT = 'Loading…';

function showFailure(ctx, error) {
  ctx.showNote(`Couldn't open ${ctx.node.name ?? ''}: ${error?.message ?? error}`, true);
}

// Settles once the content or the failure text is shown, or once a newer load of the same area, a
// closed window or a sign-out has made this one stale.
export async function loadViewer(node, kind, area) {
  const ctx = beginLoad(node, kind, area);
  if (kind === 'info' || !Object.hasOwn(renderers, kind)) {
    showInfo(ctx);
    return;
  }
  if (isTooLarge(node.size)) {
    showTooLarge(ctx, downloadNode);
    return;
  }
  ctx.showNote(LOADING_TEXT);
  try {
    const blob = await driveApi.blob(node.id);
    if (!ctx.isCurrent()) return;
    // The listing's size may be older than the content.
    if (isTooLarge(blob.size)) {
      showTooLarge(ctx, downloadNode);
      return;
    }
    ctx.blob = blob;
    const render = await renderers[kind]();
    if (!ctx.isCurrent()) return;
    await render(ctx);
  } catch (error) {
    if (ctx.isCurrent()) showFailure(ctx, error);
  }
}

function viewerBody(node, kind, signal) {
  const body = document.createElement('div');
  body.className = `viewer v-${kind}`;
  // The content area scrolls and takes the focus. As a region its name reaches assistive technology:
  // a label on an element without a role is not announced.
  setMarkup(
    body,
    html`<div class="vw-bar">
        <span class="vw-n">${node.name ?? ''} · ${formatSize(node.size)}</span>
        <span class="f-sp"></span>
        <button type="button" class="btn vw-dl">Download</button>
      </div>
      <div class="vw-c" role="region" tabindex="0" aria-label="${node.name ?? ''}"></div>`,
  );
  body.querySelector('.vw-c').append(noteElement(LOADING_TEXT));
  body.querySelector('.vw-dl').addEventListener('click', () => downloadNode(node), { signal });
  return body;
}

function forget(record) {
  const entry = openViewers.get(record);
  if (!entry) return;
  openViewers.delete(record);
  entry.controller.abort();
  releaseArea(entry.area);
}

export function openViewer(node, kind) {
  const chosen = isViewerKind(kind) ? kind : (viewersFor(node)[0] ?? 'info');
  const controller = new AbortController();
  const body = viewerBody(node, chosen, controller.signal);
  const record = openWindow({
    id: viewerWindowId(chosen, node),
    title: `${node.name ?? ''} — ${viewerNames[chosen]}`,
    body,
    ...viewerWindowSize(chosen),
    onClose: () => forget(record),
  });
  // An open window of this id keeps its own body; the new one is dropped and the old area reloaded.
  if (record.el.contains(body)) {
    openViewers.set(record, { area: body.querySelector('.vw-c'), controller });
  } else {
    controller.abort();
  }
  const area = openViewers.get(record)?.area ?? record.el.querySelector('.vw-c');
  return loadViewer(node, chosen, area);
}

export function openNode(node) {
  if (node?.kind === 'folder') {
    hooks.folder(node.id);
    return;
  }
  openViewer(node);
}

export function openWithItems(node) {
  const viewerItems = viewersFor(node).map((kind, i) => ({
    label: viewerNames[kind] + (i === 0 ? ' (default)' : ''),
    run: () => openViewer(node, kind),
  }));
  const appItems = suiteAppsFor(node)
    .map((id) => ({ id, name: hooks.appName(id) }))
    .filter((app) => typeof app.name === 'string' && app.name !== '')
    .map((app) => ({ label: `Velmora ${app.name}`, run: () => hooks.app(app.id) }));
  return appItems.length ? [...viewerItems, { sep: true }, ...appItems] : viewerItems;
}

export function resetViewersForTests() {
  hooks = noHooks;
  openViewers = new Map();
  resetLoadsForTests();
}

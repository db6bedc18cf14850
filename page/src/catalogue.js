// The app catalogue and app windows: the suite site's launcher element read into a list of app entries
// (or the built-in list when it cannot be had), the click interception that turns the launcher's links
// into app windows, and the partner app's sign-in hand-off.
import { API_BASE, PARTNER_HANDOFF_URL, STORE_HOST } from './config.js';
import { getAccessToken } from './auth.js';
import { html, raw } from './html.js';
import { listWindows, openWindow, restoreWindow } from './windows.js';
import { ROOT, openFinder } from './desktop/peers.js';

export const CATALOGUE_SCRIPT = '/assets/vl-apps.js?v=desktop1';
export const CATALOGUE_TIMEOUT_MS = 4000;
export const FRAME_ALLOW = 'microphone; camera; clipboard-read; clipboard-write; fullscreen; display-capture';
const MENU_COLOR = '#ff7a3d';

let catalogue = [];

export function getCatalogue() {
  return catalogue;
}

export function setCatalogue(list) {
  catalogue = list;
}

export function resetCatalogueForTests() {
  catalogue = [];
}

// The partner and store apps live on hosts of their own, reached the way the hand-off page is.
const partnerUrl = new URL('/', PARTNER_HANDOFF_URL);
const storeUrl = new URL(partnerUrl);
storeUrl.hostname = STORE_HOST;

const builtInValues = [
  ['drive', 'Drive', 'Your files in the cloud', '/app/#drive', '#3d8bff'],
  ['doc-editor', 'Docs', 'Write and edit documents', '/apps/?app=doc-editor', '#3f7dff'],
  ['sheet-editor', 'Sheets', 'Spreadsheets and tables', '/apps/?app=sheet-editor', '#1f9d55'],
  ['slide-editor', 'Slides', 'Presentations', '/apps/?app=slide-editor', '#ff8a3d'],
  ['pdf-tools', 'PDF Tools', 'Merge, split and annotate PDFs', '/apps/?app=pdf-tools', '#e5484d'],
  ['e-sign', 'Sign', 'Sign documents and ask for signatures', '/apps/?app=e-sign', '#8e5cf7'],
  ['image-editor', 'Photo Editor', 'Touch up pictures', '/apps/?app=image-editor', '#2fb37a'],
  ['partner', 'Partner', 'Our partner app', partnerUrl.href, '#14a5a5'],
  ['store', 'Store', 'Apps and add-ons', storeUrl.href, '#6c7a89'],
];

function builtInIcon(name, color) {
  const initial = [...name][0] ?? '';
  const text = html`<text x="12" y="16" text-anchor="middle" font-size="11" fill="#fff" stroke="none">${initial}</text>`;
  return String(
    html`<span class="vla-ico" aria-hidden="true" style="background:${color}"><svg viewBox="0 0 24 24">${text}</svg></span>`,
  );
}

export function builtInCatalogue() {
  return builtInValues.map(([id, name, note, href, color]) => ({
    id,
    name,
    note,
    href,
    iconHtml: builtInIcon(name, color),
    color,
  }));
}

export function menuAppEntry(id, name, href) {
  return { id, name, note: '', href, iconHtml: '', color: MENU_COLOR };
}

export function findApp(id) {
  return catalogue.find((app) => app.id === id);
}

const firstText = (el, selector) => el.querySelector(selector)?.textContent ?? '';

// The launcher's links, in document order; the first link of an id wins and "extra" is not an app.
export function readCatalogueLinks(doc = document) {
  const entries = [];
  const seen = new Set();
  for (const link of doc.querySelectorAll('vl-apps.vla-portal a[data-app]')) {
    const id = link.dataset.app;
    if (!id || id === 'extra' || seen.has(id)) continue;
    seen.add(id);
    const strong = link.querySelector('strong');
    const icon = link.querySelector('.vla-ico');
    entries.push({
      id,
      name: strong ? strong.textContent : id,
      note: link.title,
      href: link.href,
      iconHtml: icon ? icon.outerHTML : '',
      color: icon ? icon.style.background : '#555',
    });
  }
  return entries;
}

// Never rejects: every way of failing ends in the built-in list, and only the first ending counts.
export function loadCatalogue() {
  return new Promise((resolve) => {
    let done = false;
    let timer = null;
    const finish = (list) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve(list.length ? list : builtInCatalogue());
    };
    timer = setTimeout(() => finish([]), CATALOGUE_TIMEOUT_MS);
    const script = document.createElement('script');
    script.src = CATALOGUE_SCRIPT;
    script.defer = true;
    script.addEventListener('error', () => finish([]));
    script.addEventListener('load', () => {
      const host = document.getElementById('vl-apps-host');
      if (!host) return finish([]);
      const element = document.createElement('vl-apps');
      element.setAttribute('current', 'desktop');
      element.setAttribute('theme', 'dark');
      host.replaceChildren(element);
      requestAnimationFrame(() => {
        document
          .querySelector('vl-apps.vla-portal .vla-q')
          ?.dispatchEvent(new Event('input', { bubbles: true }));
        finish(readCatalogueLinks());
      });
    });
    document.head.append(script);
  });
}

function openRecord(windowId) {
  return listWindows().find((record) => record.id === windowId);
}

export function showAppWindow(windowId) {
  const record = openRecord(windowId);
  if (!record) return;
  if (record.minimized) restoreWindow(record);
  record.focus();
}

// A frame loads web pages only: any other scheme (javascript:, data:, file:) leaves it blank.
export function frameAddress(href) {
  let url;
  try {
    url = new URL(String(href ?? ''), location.href);
  } catch {
    return null;
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
}

function setFrameAddress(frame, href) {
  const address = frameAddress(href);
  if (address) frame.src = address;
}

export function openAppWindow(app) {
  if (app.id === 'drive') {
    openFinder(ROOT);
    return;
  }
  const body = document.createElement('div');
  body.className = 'appwin';
  const frame = document.createElement('iframe');
  frame.title = app.name;
  frame.setAttribute('allow', FRAME_ALLOW);
  body.append(frame);
  if (app.id === 'partner') {
    partnerHandoffUrl(app.href).then((href) => setFrameAddress(frame, href));
  } else {
    setFrameAddress(frame, app.href);
  }
  openWindow({
    id: `app-${app.id}`,
    title: app.name,
    icon: app.iconHtml ? String(html`<span class="wt-ic">${raw(app.iconHtml)}</span>`) : undefined,
    body,
    w: 1100,
    h: 680,
  });
}

export function openApp(id) {
  const app = findApp(id);
  if (!app) return;
  if (openRecord(`app-${id}`)) showAppWindow(`app-${id}`);
  else openAppWindow(app);
}

// The token hash travels only in the address's fragment, which no request line carries. Any failure
// opens the app at its own address, without a word to the user.
export async function partnerHandoffUrl(href) {
  try {
    const token = await getAccessToken();
    if (!token) return href;
    const response = await fetch(`${API_BASE}/account/handoff`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}` },
    });
    const body = await response.json();
    const hash = body?.tokenHash;
    if (!response.ok || typeof hash !== 'string' || hash === '') return href;
    return `${PARTNER_HANDOFF_URL}#vl_handoff=${encodeURIComponent(hash)}`;
  } catch {
    return href;
  }
}

function linkEntry(link, id) {
  return {
    id,
    name: firstText(link, 'strong') || id,
    note: link.title,
    href: link.href,
    iconHtml: '',
    color: MENU_COLOR,
  };
}

// Runs in the capture phase, before the launcher's own handlers see the click.
function onCatalogueClick(event) {
  const link = event.target?.closest?.('vl-apps a[data-app]');
  if (!link) return;
  if (event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0) return;
  const id = link.dataset.app ?? '';
  let app = findApp(id);
  if (!app) {
    if (id === 'extra') return;
    app = linkEntry(link, id);
  }
  event.preventDefault();
  event.stopPropagation();
  document.querySelector('vl-apps.vla-portal .vla-x')?.click();
  if (id === 'home') openAppWindow({ ...app, href: '/app/#apps' });
  else if (id === 'drive') openFinder(ROOT);
  else if (openRecord(`app-${id}`)) showAppWindow(`app-${id}`);
  else openAppWindow(app);
}

export function installLinkInterception(signal) {
  document.addEventListener('click', onCatalogueClick, { capture: true, signal });
}

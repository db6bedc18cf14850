// The markup of a Finder view: its frame (sidebar, toolbar, item area, preview pane, path bar), the
// items in either view mode, the path bar and the quota box. Every outside text goes through the
// escaping `html` tag or in as text; icons are this page's own drawings.
import { html, raw, setMarkup } from '../html.js';
import { classifyNode, formatSize, stacks } from '../filekinds.js';
import { STAR_BADGE, fileIcon, stackIcon, toolIcons } from '../icons.js';
import { sortHeaderMarkup } from './sort_header.js';

const icon = (name) => raw(toolIcons[name]);
// A window with its sidebar drawn: the button that offers the sidebar's places where it is hidden.
const placesIcon = raw(
  '<svg viewBox="0 0 24 24" aria-hidden="true"><rect x="3" y="4" width="18" height="16" rx="3"/><path d="M9 4v16M5.5 8h1.5M5.5 11h1.5"/></svg>',
);

// `names` holds the accessible names of the view's landmarks, which differ between Finder windows.
export function frameMarkup(names) {
  return html`<nav class="f-side" aria-label="${names.side}">
      <p class="f-sh">Drive</p>
      <button type="button" data-go="root">${icon('home')}My Drive</button>
      <button type="button" data-go="recent">${icon('clock')}Recent</button>
      <button type="button" data-go="starred">${icon('star')}Starred</button>
      <button type="button" data-go="shared">${icon('people')}Shared</button>
      <p class="f-sh">Desktop stacks</p>
      ${stacks.map(
        (s) => html`<button type="button" data-stack="${s.id}">${raw(stackIcon(s.id, 18))}${s.name}</button>`,
      )}
      <p class="f-sh"></p>
      <button type="button" data-go="trash">${icon('trash')}Trash</button>
      <div class="f-quota" aria-live="polite"></div>
    </nav>
    <div class="f-main">
      <div class="f-tool" role="toolbar" aria-label="Folder actions">
        <button type="button" class="ib f-back" aria-label="Back">${icon('back')}</button>
        <button type="button" class="ib f-fwd" aria-label="Forward">${icon('fwd')}</button>
        <button
          type="button"
          class="ib f-loc"
          aria-label="Locations"
          aria-haspopup="menu"
          aria-expanded="false"
        >
          ${placesIcon}
        </button>
        <h3 class="f-name"></h3>
        <span class="f-sp"></span>
        <div class="seg" role="group" aria-label="View">
          <button type="button" class="ib f-vg" aria-label="Icons" aria-pressed="false">
            ${icon('grid')}
          </button>
          <button type="button" class="ib f-vl" aria-label="List" aria-pressed="false">
            ${icon('list')}
          </button>
        </div>
        <button type="button" class="ib f-prev" aria-label="Preview" aria-pressed="false">
          ${icon('eye')}
        </button>
        <button type="button" class="ib f-new" aria-label="New folder">${icon('plus')}</button>
        <button type="button" class="ib f-up" aria-label="Upload files">${icon('upload')}</button>
        <label class="f-search"
          >${icon('search')}<span class="sr">Search Drive</span
          ><input type="search" placeholder="Search" class="f-q"
        /></label>
        <input type="file" multiple class="f-file" hidden />
      </div>
      <div class="f-split">
        <div class="f-col">
          ${sortHeaderMarkup()}
          <div
            class="f-items"
            tabindex="0"
            role="listbox"
            aria-label="Files"
            aria-multiselectable="false"
          ></div>
        </div>
        <aside class="f-pv" aria-label="${names.preview}" hidden></aside>
      </div>
      <nav class="f-path" aria-label="${names.path}"></nav>
      <div class="f-drop" aria-hidden="true">Drop to upload here</div>
    </div>`;
}

// A starred item wears the star on its picture, and its name (taken from its content) begins with the
// word.
const STARRED = `${STAR_BADGE}<span class="sr">Starred</span>`;

// Each kind's picture, with the star or without, is parsed once per size and copied into every item
// that shows it.
const iconTemplates = new Map();
function iconCopy(kind, size, starred) {
  const key = `${kind}:${size}:${starred}`;
  let template = iconTemplates.get(key);
  if (!template) {
    template = document.createElement('template');
    setMarkup(template, raw(fileIcon(kind, size) + (starred ? STARRED : '')));
    iconTemplates.set(key, template);
  }
  return template.content.cloneNode(true);
}

// An icon-view name wraps at its spaces and, failing those, before its extension: "Landscape" over
// ".png" rather than "Landscape.pn" over "g". A name without a dot past its first character has no
// extension. The engines break a one-line list name there too, so list names get no break.
// A reused item's name keeps its text nodes where the shape fits, so that only their texts change.
function writeName(label, name, breakable) {
  const dot = breakable ? name.lastIndexOf('.') : -1;
  const parts = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name];
  const nodes = label.childNodes;
  const fits =
    parts.length === 1
      ? nodes.length === 1 && nodes[0].nodeType === Node.TEXT_NODE
      : nodes.length === 3 &&
        nodes[0].nodeType === Node.TEXT_NODE &&
        nodes[1].nodeName === 'WBR' &&
        nodes[2].nodeType === Node.TEXT_NODE;
  if (!fits) {
    if (parts.length === 1) label.textContent = name;
    else label.replaceChildren(parts[0], document.createElement('wbr'), parts[1]);
    return;
  }
  writeText(nodes[0], parts[0]);
  if (parts.length === 2) writeText(nodes[2], parts[1]);
}

// Writes only what differs: an unchanged text or attribute costs the engine nothing to draw again.
function writeText(node, text) {
  if (node.data !== text) node.data = text;
}
function writeAttribute(el, name, value) {
  if (el.getAttribute(name) !== value) el.setAttribute(name, value);
}
function writeCell(cell, text) {
  if (cell.firstChild?.nodeType === Node.TEXT_NODE && cell.childNodes.length === 1)
    writeText(cell.firstChild, text);
  else cell.textContent = text;
}

// Formatting a date in the user's locale costs far more than filling an item, and a folder's items
// share few days, so each day is formatted once.
let dateFormat = null;
const dayTexts = new Map();
function dateText(value) {
  const date = new Date(value);
  if (value == null || Number.isNaN(date.getTime())) return '';
  const day = date.getFullYear() * 10000 + date.getMonth() * 100 + date.getDate();
  let text = dayTexts.get(day);
  if (text === undefined) {
    dateFormat ??= new Intl.DateTimeFormat(undefined, { dateStyle: 'medium' });
    text = dateFormat.format(date);
    dayTexts.set(day, text);
  }
  return text;
}

export function kindLabel(node) {
  return node.kind === 'folder' ? 'Folder' : classifyNode(node).toUpperCase();
}

const fileKind = (node) => (node.kind === 'folder' ? 'folder' : classifyNode(node));

// The id of a node's item element: what the item area's aria-activedescendant names.
export function itemElementId(idPrefix, id) {
  return `${idPrefix}${id}`;
}

// An empty item of the view mode, to be filled with fillItem. Items are reused for other nodes as the
// area scrolls, so everything that differs between nodes is written by fillItem alone.
export function createItemElement(mode) {
  const item = document.createElement('div');
  item.className = 'f-it';
  item.setAttribute('role', 'option');
  item.tabIndex = -1;
  item.setAttribute('aria-selected', 'false');
  item.draggable = true;
  const cells = mode === 'list' ? ['f-ic', 'f-nm', 'f-md', 'f-sz', 'f-kd'] : ['f-ic', 'f-nm'];
  for (const name of cells) {
    const cell = document.createElement('span');
    cell.className = name;
    item.append(cell);
  }
  return item;
}

// The kind (and star) whose picture an item shows, so that a reused item keeps a picture that still fits.
const shownKinds = new WeakMap();

// Writes node `node`, item `index` of `count` in the sorted listing, into `item` (from
// createItemElement for `mode`). Outside texts go in as text, never as markup.
export function fillItem(item, node, { mode, idPrefix, index, count, selected, marked = false }) {
  const id = String(node.id);
  const name = String(node.name ?? '');
  const className = marked ? 'f-it f-cut' : 'f-it';
  if (item.className !== className) item.className = className;
  writeAttribute(item, 'id', itemElementId(idPrefix, id));
  writeAttribute(item, 'data-id', id);
  writeAttribute(item, 'title', name);
  writeAttribute(item, 'aria-selected', String(Boolean(selected)));
  writeAttribute(item, 'aria-setsize', String(count));
  writeAttribute(item, 'aria-posinset', String(index + 1));
  const [icon, label, modified, size, kind] = item.children;
  const starred = Boolean(node.starred);
  const shown = `${fileKind(node)}:${mode}:${starred}`;
  if (shownKinds.get(item) !== shown) {
    icon.replaceChildren(iconCopy(fileKind(node), mode === 'list' ? 20 : 56, starred));
    shownKinds.set(item, shown);
  }
  writeName(label, name, mode !== 'list');
  if (mode !== 'list') return;
  writeCell(modified, dateText(node.updatedAt));
  writeCell(size, node.kind === 'folder' ? '—' : formatSize(node.size));
  writeCell(kind, kindLabel(node));
}

export function emptyMarkup(text, alert = false) {
  return alert ? html`<p class="f-empty" role="alert">${text}</p>` : html`<p class="f-empty">${text}</p>`;
}

export function pathMarkup(entries) {
  const last = entries.length - 1;
  return entries.map((e, i) => {
    const sep = i > 0 ? html`<span aria-hidden="true">›</span>` : '';
    const current = i === last ? raw(' aria-current="location"') : '';
    // prettier-ignore
    return html`${sep}<button type="button" data-i="${i}"${current}>${i === 0 ? icon('home') : ''}${e.label}</button>`;
  });
}

export function quotaMarkup(used, limit) {
  const width = Math.min(100, (Number(used) / Math.max(1, Number(limit))) * 100) || 0;
  return html`<div class="bar"><span style="width:${width}%"></span></div>
    ${formatSize(used)} of ${formatSize(limit)} used`;
}

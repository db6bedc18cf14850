// The markup of a Finder view: its frame (sidebar, toolbar, item area, preview pane, path bar), the
// items in either view mode, the path bar and the quota box. Every outside text goes through the
// escaping `html` tag or escapeHtml; icons are this page's own drawings.
import { escapeHtml, html, raw } from '../html.js';
import { classifyNode, formatSize, stacks } from '../filekinds.js';
import { STAR_BADGE, fileIcon, stackIcon, toolIcons } from '../icons.js';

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
        <div
          class="f-items"
          tabindex="0"
          role="listbox"
          aria-label="Files"
          aria-multiselectable="false"
        ></div>
        <aside class="f-pv" aria-label="${names.preview}" hidden></aside>
      </div>
      <nav class="f-path" aria-label="${names.path}"></nav>
      <div class="f-drop" aria-hidden="true">Drop to upload here</div>
    </div>`;
}

// The pictures are drawn once per kind and size and reused for every item.
const iconCache = new Map();
function cachedIcon(kind, size) {
  const key = `${kind}:${size}`;
  let markup = iconCache.get(key);
  if (markup === undefined) {
    markup = fileIcon(kind, size);
    iconCache.set(key, markup);
  }
  return markup;
}

// Formatting a date in the user's locale costs far more than building an item, and a folder's items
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

export const LIST_HEADER =
  '<div class="f-lh" aria-hidden="true"><span>Name</span><span>Modified</span><span>Size</span><span>Kind</span></div>';

// A starred item wears the star on its picture, and its name (taken from its content) begins with the
// word.
const STARRED = `${STAR_BADGE}<span class="sr">Starred</span>`;

// An icon-view name wraps at its spaces and, failing those, before its extension: "Landscape" over
// ".png" rather than "Landscape.pn" over "g". A name without a dot past its first character has no
// extension.
function nameBreaks(name) {
  const text = String(name);
  const dot = text.lastIndexOf('.');
  return dot > 0 ? `${escapeHtml(text.slice(0, dot))}<wbr>${escapeHtml(text.slice(dot))}` : escapeHtml(text);
}

// A long listing's items come in runs of a hundred, each run in a box of its own with no role (class
// `f-grp`). A run is what the engine restyles as one: a selection change restyles one item among a
// hundred siblings rather than among all of them. In list view a run out of sight is also skipped
// whole, which spares the engine tracking every row on its own; in icon view the runs are no boxes and
// the items are the grid's own cells. The count is even, so that every run starts on the same stripe. A
// listing of one run's worth stands in the item area itself.
const ITEMS_PER_RUN = 100;

// Where item `index` of `count` opens a run, the markup that closes the run before and opens the next.
// A shorter last run says how many rows it holds, so that its size is known before it is drawn.
function runBreak(index, count) {
  if (count <= ITEMS_PER_RUN || index % ITEMS_PER_RUN !== 0) return '';
  const rows = count - index;
  const size = rows < ITEMS_PER_RUN ? ` style="--rows:${rows}"` : '';
  return `${index === 0 ? '' : '</div>'}<div class="f-grp" role="none"${size}>`;
}

// One string for the whole list: the item area is filled in a single assignment, with no layout read
// in between. This runs for every item of a listing, so it joins plain strings rather than building a
// tagged template per item.
export function itemsMarkup(items, mode, idPrefix = 'fi-') {
  const list = mode === 'list';
  const parts = list ? [LIST_HEADER] : [];
  for (const [index, node] of items.entries()) {
    parts.push(runBreak(index, items.length));
    const id = escapeHtml(node.id);
    const name = escapeHtml(node.name);
    const kind = node.kind === 'folder' ? 'folder' : classifyNode(node);
    const star = node.starred ? STARRED : '';
    // The engines break a one-line list name at <wbr> too, so only icon-view names get it.
    const shown = list ? name : nameBreaks(node.name);
    let cells = `<span class="f-ic">${cachedIcon(kind, list ? 20 : 56)}${star}</span><span class="f-nm">${shown}</span>`;
    if (list) {
      const size = node.kind === 'folder' ? '—' : formatSize(node.size);
      cells += `<span class="f-md">${escapeHtml(dateText(node.updatedAt))}</span><span class="f-sz">${escapeHtml(
        size,
      )}</span><span class="f-kd">${escapeHtml(kindLabel(node))}</span>`;
    }
    parts.push(
      `<div class="f-it" role="option" tabindex="-1" id="${idPrefix}${id}" data-id="${id}" aria-selected="false" draggable="true" title="${name}">${cells}</div>`,
    );
  }
  if (items.length > ITEMS_PER_RUN) parts.push('</div>');
  return raw(parts.join(''));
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

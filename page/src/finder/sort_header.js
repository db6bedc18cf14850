// The list view's column header: one button per column that sorts by it, the order in use drawn as
// an arrow and told to assistive technology through aria-sort. It stands above the item area, since
// a listbox may hold nothing but its options.
import { html } from '../html.js';
import { SORT_KEYS } from './sort.js';

export function sortHeaderMarkup() {
  // prettier-ignore
  return html`<div class="f-lt" role="table" aria-label="Sort by" hidden><div class="f-lh" role="row">${SORT_KEYS.map(
    ({ key, header }) =>
      html`<div role="columnheader" aria-sort="none"><button type="button" data-sort="${key}">${header}<span class="f-dir" aria-hidden="true"></span></button></div>`,
  )}</div></div>`;
}

const ARIA_SORT = { asc: 'ascending', desc: 'descending' };
const ARROW = { asc: '▲', desc: '▼' };

// Shows the header (list view only) with `sort` marked. It is shown before the items are drawn, since
// it takes its height from the item area.
export function showSortHeader(table, shown, sort) {
  table.hidden = !shown;
  if (!shown) return;
  for (const button of table.querySelectorAll('button[data-sort]')) {
    const on = button.dataset.sort === sort.key;
    button.parentElement.setAttribute('aria-sort', on ? ARIA_SORT[sort.dir] : 'none');
    button.querySelector('.f-dir').textContent = on ? ARROW[sort.dir] : '';
  }
}

// Lines the header's columns up with the rows below, which the item area's scroll bar narrows; known
// once the items are drawn.
export function alignSortHeader(table, area) {
  if (table.hidden) return;
  table.style.setProperty('--f-gutter', `${Math.max(0, area.offsetWidth - area.clientWidth)}px`);
}

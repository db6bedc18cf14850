// The pictures that stand for folders, files, stacks and tools, as SVG markup text. Every value placed
// in the markup comes from the tables below or is a number, and still goes through escapeHtml so that a
// stray caller value can never become markup.
import { escapeHtml } from './html.js';
import { kindBadges, kindColors, stackColor } from './filekinds.js';

const svgNs = 'http://www.w3.org/2000/svg';

function attrs(pairs) {
  return Object.entries(pairs)
    .map(([name, value]) => ` ${name}="${escapeHtml(value)}"`)
    .join('');
}

function shape(tag, pairs) {
  return `<${tag}${attrs(pairs)}/>`;
}

function picture(size, body) {
  const dims = attrs({ width: size, height: size });
  return `<svg xmlns="${svgNs}" class="ico"${dims} viewBox="0 0 64 64" aria-hidden="true">${body}</svg>`;
}

const folderBack = 'M6 16a5 5 0 015-5h14l5 5h23a5 5 0 015 5v27a5 5 0 01-5 5H11a5 5 0 01-5-5z';
const folderFront = 'M6 24a4 4 0 014-4h44a4 4 0 014 4v24a5 5 0 01-5 5H11a5 5 0 01-5-5z';
const sheetPath = 'M14 4h26l12 12v42a3 3 0 01-3 3H14a3 3 0 01-3-3V7a3 3 0 013-3z';
const cornerPath = 'M40 4v9a3 3 0 003 3h9z';

// A kind missing from the tables (none of the classifier's results is) draws as "other".
export function fileIcon(kind, size = 56) {
  if (kind === 'folder') {
    return picture(
      size,
      shape('path', { d: folderBack, fill: '#3b82e6' }) + shape('path', { d: folderFront, fill: '#6aaeff' }),
    );
  }
  const known = Object.hasOwn(kindColors, kind) ? kind : 'other';
  const label = attrs({
    x: 28,
    y: 48.5,
    'text-anchor': 'middle',
    'font-family': 'Inter,system-ui,sans-serif',
    'font-size': 9,
    'font-weight': 700,
    fill: '#fff',
  });
  return picture(
    size,
    shape('path', { d: sheetPath, fill: '#f5f6f8' }) +
      shape('path', { d: cornerPath, fill: '#d5d9e0' }) +
      shape('rect', { x: 11, y: 38, width: 34, height: 14, rx: 3, fill: kindColors[known] }) +
      `<text${label}>${escapeHtml(kindBadges[known])}</text>`,
  );
}

// Three fanned sheets with a band of the stack's colour across the bottom of the front one.
export function stackIcon(id, size = 56) {
  const c = stackColor(id);
  const sheet = { width: 38, height: 46, rx: 4 };
  return picture(
    size,
    shape('rect', { x: 14, y: 8, ...sheet, fill: c, opacity: '.35', transform: 'rotate(8 33 31)' }) +
      shape('rect', { x: 12, y: 9, ...sheet, fill: c, opacity: '.6', transform: 'rotate(-5 31 32)' }) +
      shape('rect', { x: 13, y: 10, ...sheet, fill: '#f5f6f8' }) +
      shape('rect', { x: 13, y: 40, width: 38, height: 16, rx: 4, fill: c }),
  );
}

// The small star a starred item wears over a corner of its picture; the style sheet draws it.
export const STAR_BADGE = '<i class="star" aria-hidden="true"></i>';

// Line drawings without size, fill or stroke of their own: the style sheet gives them all three.
function tool(body) {
  return `<svg xmlns="${svgNs}" viewBox="0 0 24 24" aria-hidden="true">${body}</svg>`;
}
const path = (d) => shape('path', { d });
const circle = (cx, cy, r) => shape('circle', { cx, cy, r });
const tile = (x, y) => shape('rect', { x, y, width: 7, height: 7, rx: 1.5 });

export const toolIcons = Object.freeze({
  grid: tool(tile(4, 4) + tile(13, 4) + tile(4, 13) + tile(13, 13)),
  list: tool(path('M8 6h12M8 12h12M8 18h12M4 6h.01M4 12h.01M4 18h.01')),
  back: tool(path('M15 18l-6-6 6-6')),
  fwd: tool(path('M9 18l6-6-6-6')),
  plus: tool(path('M12 5v14M5 12h14')),
  upload: tool(path('M12 16V4M6 10l6-6 6 6M4 20h16')),
  eye: tool(path('M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z') + circle(12, 12, 3)),
  search: tool(circle(11, 11, 7) + path('M20 20l-4-4')),
  home: tool(path('M3 7a2 2 0 012-2h4l2 2h8a2 2 0 012 2v8a2 2 0 01-2 2H5a2 2 0 01-2-2z')),
  clock: tool(circle(12, 12, 9) + path('M12 7v5l3 2')),
  star: tool(path('M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1-5.4-2.9-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z')),
  people: tool(
    circle(8, 9, 3) +
      circle(17, 10, 2.5) +
      path('M3 19c0-3 2.5-5 5-5s5 2 5 5M14 19c0-2 1.5-4 3.5-4S21 17 21 19'),
  ),
  trash: tool(path('M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13')),
  finder: tool(
    shape('rect', { x: 3, y: 4, width: 18, height: 16, rx: 3 }) +
      path('M12 4v16M8 9v1.5M16 9v1.5M8 15c2.5 2 5.5 2 8 0'),
  ),
});

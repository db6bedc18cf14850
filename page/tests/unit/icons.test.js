import { describe, expect, test } from 'vitest';
import { fileIcon, stackIcon, toolIcons } from '../../src/icons.js';
import { kindBadges, kindColors } from '../../src/filekinds.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

// Parses the markup as a standalone SVG document, so that a malformed attribute or an unclosed element
// fails here rather than in the page.
function parse(markup) {
  const doc = new DOMParser().parseFromString(markup, 'image/svg+xml');
  const svg = doc.documentElement;
  expect(svg.tagName).toBe('svg');
  expect(svg.namespaceURI).toBe(SVG_NS);
  return svg;
}

function attributesOf(el) {
  return Object.fromEntries(Array.from(el.attributes, (a) => [a.name, a.value]));
}

function shapes(svg) {
  return Array.from(svg.children, (el) => ({ tag: el.tagName, ...attributesOf(el) }));
}

function expectOuter(svg, size) {
  expect(svg.getAttribute('class')).toBe('ico');
  expect(svg.getAttribute('width')).toBe(String(size));
  expect(svg.getAttribute('height')).toBe(String(size));
  expect(svg.getAttribute('viewBox')).toBe('0 0 64 64');
  expect(svg.getAttribute('aria-hidden')).toBe('true');
}

describe('fileIcon', () => {
  test('a folder is a back sheet and a front sheet, at the default size 56', () => {
    const svg = parse(fileIcon('folder'));
    expectOuter(svg, 56);
    expect(shapes(svg)).toEqual([
      {
        tag: 'path',
        d: 'M6 16a5 5 0 015-5h14l5 5h23a5 5 0 015 5v27a5 5 0 01-5 5H11a5 5 0 01-5-5z',
        fill: '#3b82e6',
      },
      {
        tag: 'path',
        d: 'M6 24a4 4 0 014-4h44a4 4 0 014 4v24a5 5 0 01-5 5H11a5 5 0 01-5-5z',
        fill: '#6aaeff',
      },
    ]);
  });

  test.each(Object.keys(kindColors))('%s is a page with a folded corner and its badge', (kind) => {
    const svg = parse(fileIcon(kind, 20));
    expectOuter(svg, 20);
    expect(shapes(svg)).toEqual([
      { tag: 'path', d: 'M14 4h26l12 12v42a3 3 0 01-3 3H14a3 3 0 01-3-3V7a3 3 0 013-3z', fill: '#f5f6f8' },
      { tag: 'path', d: 'M40 4v9a3 3 0 003 3h9z', fill: '#d5d9e0' },
      { tag: 'rect', x: '11', y: '38', width: '34', height: '14', rx: '3', fill: kindColors[kind] },
      {
        tag: 'text',
        x: '28',
        y: '48.5',
        'text-anchor': 'middle',
        'font-family': 'Inter,system-ui,sans-serif',
        'font-size': '9',
        'font-weight': '700',
        fill: '#fff',
      },
    ]);
    expect(svg.querySelector('text').textContent).toBe(kindBadges[kind]);
  });

  test.each([
    ['pdf', '#e5484d', 'PDF'],
    ['sheet', '#1f9d55', 'XLS'],
    ['other', '#8b93a1', 'FILE'],
    // A kind outside the tables draws as "other" rather than as an unlabelled badge.
    ['mystery', '#8b93a1', 'FILE'],
  ])('%s draws a %s badge reading %s', (kind, colour, badge) => {
    const svg = parse(fileIcon(kind, 96));
    expect(svg.getAttribute('width')).toBe('96');
    expect(svg.querySelector('rect').getAttribute('fill')).toBe(colour);
    expect(svg.querySelector('text').textContent).toBe(badge);
  });

  test('a size that is not a number cannot break out of its attribute', () => {
    const svg = parse(fileIcon('pdf', '"><script>x</script>'));
    expect(svg.getAttribute('width')).toBe('"><script>x</script>');
    expect(svg.querySelector('script')).toBeNull();
  });
});

describe('stackIcon', () => {
  const fanned = (c) => [
    {
      tag: 'rect',
      x: '14',
      y: '8',
      width: '38',
      height: '46',
      rx: '4',
      fill: c,
      opacity: '.35',
      transform: 'rotate(8 33 31)',
    },
    {
      tag: 'rect',
      x: '12',
      y: '9',
      width: '38',
      height: '46',
      rx: '4',
      fill: c,
      opacity: '.6',
      transform: 'rotate(-5 31 32)',
    },
    { tag: 'rect', x: '13', y: '10', width: '38', height: '46', rx: '4', fill: '#f5f6f8' },
    { tag: 'rect', x: '13', y: '40', width: '38', height: '16', rx: '4', fill: c },
  ];

  test.each([
    ['documents', '#3f7dff'],
    ['pictures', '#2fb37a'],
    ['movies', '#e8513a'],
    ['music', '#c06cff'],
    ['archives', '#a1846a'],
    ['other', '#8b93a1'],
    ['elsewhere', '#8b93a1'],
  ])('%s fans three sheets with a %s band', (id, colour) => {
    const svg = parse(stackIcon(id, 18));
    expectOuter(svg, 18);
    expect(shapes(svg)).toEqual(fanned(colour));
  });

  test('defaults to 56 pixels', () => {
    expectOuter(parse(stackIcon('music')), 56);
  });
});

describe('toolIcons', () => {
  const path = (d) => ({ tag: 'path', d });
  const circle = (cx, cy, r) => ({ tag: 'circle', cx, cy, r });
  const tile = (x, y) => ({ tag: 'rect', x, y, width: '7', height: '7', rx: '1.5' });
  const expected = {
    grid: [tile('4', '4'), tile('13', '4'), tile('4', '13'), tile('13', '13')],
    list: [path('M8 6h12M8 12h12M8 18h12M4 6h.01M4 12h.01M4 18h.01')],
    back: [path('M15 18l-6-6 6-6')],
    fwd: [path('M9 18l6-6-6-6')],
    plus: [path('M12 5v14M5 12h14')],
    upload: [path('M12 16V4M6 10l6-6 6 6M4 20h16')],
    eye: [path('M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z'), circle('12', '12', '3')],
    search: [circle('11', '11', '7'), path('M20 20l-4-4')],
    home: [path('M3 7a2 2 0 012-2h4l2 2h8a2 2 0 012 2v8a2 2 0 01-2 2H5a2 2 0 01-2-2z')],
    clock: [circle('12', '12', '9'), path('M12 7v5l3 2')],
    star: [path('M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1-5.4-2.9-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z')],
    people: [
      circle('8', '9', '3'),
      circle('17', '10', '2.5'),
      path('M3 19c0-3 2.5-5 5-5s5 2 5 5M14 19c0-2 1.5-4 3.5-4S21 17 21 19'),
    ],
    trash: [path('M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13')],
    finder: [
      { tag: 'rect', x: '3', y: '4', width: '18', height: '16', rx: '3' },
      path('M12 4v16M8 9v1.5M16 9v1.5M8 15c2.5 2 5.5 2 8 0'),
    ],
  };

  test('are the fourteen named drawings', () => {
    expect(Object.keys(toolIcons)).toEqual(Object.keys(expected));
  });

  test.each(Object.keys(expected))('%s has its shapes and no size, fill or stroke of its own', (name) => {
    const svg = parse(toolIcons[name]);
    expect(attributesOf(svg)).toEqual({ xmlns: SVG_NS, viewBox: '0 0 24 24', 'aria-hidden': 'true' });
    expect(shapes(svg)).toEqual(expected[name]);
  });
});

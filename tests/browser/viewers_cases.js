// What each viewer must show for the seeded demo files, shared by the Chromium and the host tests.
import { expect } from 'vitest';

export const unreachableText = (name) =>
  `Couldn't open ${name}: Can't reach Velmora Drive. Check your connection.`;

// One file per viewer but File Info, with the viewer kind it opens in, for the case without the service.
export const unreachableCases = [
  ['Landscape.png', 'preview'],
  ['Chime.wav', 'media'],
  ['Getting Started.pdf', 'pdf'],
  ['Quarterly Plan.docx', 'document'],
  ['Notes.txt', 'text'],
  ['Old Photos.zip', 'zip'],
];

const dateless = (rows) => rows.map(([name, , size]) => [name, size]);

// name, viewer kind (null: the default), what the description must hold, and further checks.
export const seededViewerCases = [
  {
    name: 'Landscape.png',
    kind: null,
    expect: {
      title: 'Landscape.png — Preview',
      width: '900px',
      alert: null,
      image: { width: 640, alt: 'Landscape.png', src: 'blob:' },
    },
  },
  { name: 'Desk.jpg', kind: null, expect: { title: 'Desk.jpg — Preview', image: { width: 640 } } },
  { name: 'Logo.svg', kind: null, expect: { title: 'Logo.svg — Preview', image: { width: 256 } } },
  {
    name: 'Welcome.webm',
    kind: null,
    expect: { title: 'Welcome.webm — Media Player', width: '900px', media: { tag: 'video', duration: true } },
  },
  {
    name: 'Chime.wav',
    kind: null,
    expect: { title: 'Chime.wav — Media Player', media: { tag: 'audio', duration: true } },
  },
  {
    name: 'Morning Tune.mp3',
    kind: null,
    expect: { title: 'Morning Tune.mp3 — Media Player', media: { tag: 'audio', duration: true } },
  },
  {
    name: 'Getting Started.pdf',
    kind: null,
    expect: {
      title: 'Getting Started.pdf — PDF Viewer',
      width: '980px',
      alert: null,
      pages: 4,
      firstPage: 'Page 1 of 4',
      lastPage: 'Page 4 of 4',
      pageInk: true,
    },
  },
  {
    name: 'Notes.txt',
    kind: null,
    expect: { title: 'Notes.txt — Text Viewer', textStart: 'Call the printer on Monday.\nBring the sl' },
  },
  {
    name: 'Contacts.csv',
    kind: 'text',
    expect: { title: 'Contacts.csv — Text Viewer', textStart: 'Name,Email,City\r\nAda Moreno,ada@example.' },
  },
  {
    name: 'Old Photos.zip',
    kind: null,
    expect: { title: 'Old Photos.zip — Archive Viewer', caption: 'Contents of Old Photos.zip', alert: null },
    check: (shown) => {
      expect(dateless(shown.rows)).toEqual([
        ['📁 photos/', '—'],
        ['photos/landscape.png', expect.stringMatching(/^\d+(\.\d)? (B|KB)$/)],
        ['photos/empty.txt', '—'],
        ['📁 photos/nested/', '—'],
        ['photos/nested/caption.txt', '35 B'],
        ['readme.txt', '28 B'],
      ]);
      expect(shown.rows[1][1]).toMatch(/\d/);
    },
  },
  {
    name: 'backup.vlmr',
    kind: null,
    expect: { title: 'backup.vlmr — File Info', alert: null },
    check: (shown) => {
      expect(shown.info).toEqual([
        expect.stringMatching(/^application\/octet-stream · \d+ B$/),
        "There's no built-in viewer for this type yet. Download it to open it on your computer.",
      ]);
    },
  },
  {
    name: 'Quarterly Plan.docx',
    kind: null,
    expect: { title: 'Quarterly Plan.docx — Document Viewer', alert: null },
    check: (shown) => expect(shown.empty).not.toBe('Loading…'),
  },
  {
    name: 'Budget 2026.xlsx',
    kind: null,
    expect: { title: 'Budget 2026.xlsx — Document Viewer', alert: null, sheets: ['Budget', 'Contacts'] },
    check: (shown) => expect(shown.sheetCells).toBeGreaterThan(0),
  },
  {
    name: 'Roadmap.pptx',
    kind: null,
    expect: { title: 'Roadmap.pptx — Document Viewer', alert: null },
    check: (shown) => {
      expect(shown.slides.length).toBeGreaterThan(0);
      expect(shown.slides[0]).toBe(`Slide 1 of ${shown.slides.length}`);
    },
  },
];

// A Word document whose own style values try to end their rules (office_documents.js): it shows every
// text, and its legitimate font name with a quote still names the font.
export function expectWordStylesContained(described, quotedFontName) {
  expect(described.root).not.toBe('none');
  expect(described.body).not.toBe('none');
  for (const [name, text] of Object.entries(described.texts)) expect(text.shown, name).toBe(true);
  expect(described.texts.quoted.font).toContain(quotedFontName);
}

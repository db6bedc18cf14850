// The viewer tests that Chromium (tests/browser/viewers.test.js) and the real host
// (tests/host/viewers.test.js) share: what each viewer must show for the seeded demo files, and the
// bodies of the tests both engines run alike.
import { expect } from 'vitest';
import { longWorkbook, longWorkbookType } from '../browser/long_workbook.js';
import { quotedFontName, styledDocx, styledDocxTexts } from '../browser/office_documents.js';
import { makePdf } from '../browser/pdf_fixture.js';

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

// The bodies of the viewer tests that Chromium and the real host run alike. `viewer` is the engine
// behind a few calls, made when a test runs:
//   inPage(helper, arg): runs one of the helpers of viewers_in_page.js in the viewer page;
//   openAndCheck(name, kind, node): opens the file called `name` (or `node`) in `kind` (its default
//     viewer when null), checks the window with axe-core and answers openAndDescribe's description;
//   count(selector): how many elements in the page match;
//   lastRowText(selector): the text of the first cell of the last row that matches;
//   until(check, what, timeoutMs): waits until the async `check` answers true;
//   stopService(): stops devsuite.
export function viewerBodies(viewer) {
  const upload = (fixture) => viewer.inPage('uploadFixture', fixture);
  return {
    async seededFile({ name, kind, expect: expected, check }) {
      const shown = await viewer.openAndCheck(name, kind);
      expect(shown).toMatchObject(expected);
      check?.(shown);
    },

    async samePictureTwice() {
      await viewer.inPage('closeViewers');
      await viewer.openAndCheck('Landscape.png', null);
      await viewer.openAndCheck('Landscape.png', null);
      await viewer.openAndCheck('Landscape.png', 'info');
      const ids = await viewer.inPage('windowIds');
      expect(ids.filter((id) => id.startsWith('view-preview-'))).toHaveLength(1);
      expect(ids.filter((id) => id.startsWith('view-info-'))).toHaveLength(1);
    },

    async wordStyles() {
      const node = await upload({
        name: 'Styled.docx',
        type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
        base64: Buffer.from(await styledDocx()).toString('base64'),
      });
      const shown = await viewer.openAndCheck(null, null, node);
      expect(shown.alert).toBeNull();
      expectWordStylesContained(
        await viewer.inPage('describeWordStyles', [shown.id, styledDocxTexts]),
        quotedFontName,
      );
    },

    async longPdf() {
      const pdf = makePdf(350, { width: 800, height: 100 });
      const node = await upload({
        name: 'Long.pdf',
        type: 'application/pdf',
        base64: pdf.toString('base64'),
      });
      const shown = await viewer.openAndCheck(null, null, node);
      expect(shown).toMatchObject({ pages: 200, firstPage: 'Page 1 of 350', lastPage: 'Page 200 of 350' });
    },

    async bigText() {
      const node = await upload({ name: 'Big.txt', type: 'text/plain', text: '0123456789'.repeat(300000) });
      const shown = await viewer.openAndCheck(null, null, node);
      expect(shown).toMatchObject({ textLength: 2000000, textStart: '0123456789'.repeat(4) });
    },

    // Answers the description of the window, for the engine's own checks after these.
    async longWorkbook() {
      const node = await upload({
        name: 'Ledger.xlsx',
        type: longWorkbookType,
        base64: Buffer.from(longWorkbook(3000).bytes).toString('base64'),
      });
      const shown = await viewer.openAndCheck(null, null, node);
      expect(shown).toMatchObject({
        title: 'Ledger.xlsx — Document Viewer',
        alert: null,
        sheets: ['Ledger', 'Notes'],
      });
      expect(shown.sheetCells).toBeGreaterThan(0);
      const rows = `${viewerWindow(shown.id)} .vw-sheet tr`;
      await viewer.until(async () => (await viewer.count(rows)) === 3000, 'every row', 240000);
      expect(await viewer.lastRowText(rows)).toBe('line 2999');
      return shown;
    },

    async withoutTheService() {
      const known = [];
      for (const [name, kind] of unreachableCases) known.push([await viewer.inPage('nodeNamed', name), kind]);
      const info = await viewer.inPage('nodeNamed', 'backup.vlmr');
      await viewer.inPage('closeViewers');
      await viewer.stopService();
      for (const [node, kind] of known) {
        const shown = await viewer.openAndCheck(null, kind, node);
        expect(shown.alert, kind).toBe(unreachableText(node.name));
      }
      const card = await viewer.openAndCheck(null, 'info', info);
      expect(card.alert).toBeNull();
      expect(card.info[0]).toMatch(/^application\/octet-stream · \d+ B$/);
    },
  };
}

// The selector of the viewer window `id`.
export const viewerWindow = (id) => `section[aria-labelledby="wt-${id.replace(/[^A-Za-z0-9-]/g, '')}"]`;

import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  openWithItems,
  resetViewersForTests,
  setViewerHooks,
  suiteAppsFor,
  viewerNames,
  viewersFor,
} from '../../src/viewers.js';
import { viewerWindowSize } from '../../src/viewers/offer.js';
import { viewerType } from '../../src/viewers/content_type.js';

const file = (name, mime = null) => ({ id: 'n1', name, kind: 'file', mime, size: 10 });

afterEach(() => resetViewersForTests());

describe('viewersFor', () => {
  it.each([
    // name, media type, viewers; the reason is in the name where it is not obvious
    ['photo.jpg', 'image/jpeg', ['preview', 'info']],
    ['scan', 'image/png', ['preview', 'info']],
    ['clip.mp4', null, ['media', 'info']],
    ['song.flac', null, ['media', 'info']],
    ['Getting Started.pdf', 'application/pdf', ['pdf', 'info']],
    ['report.docx', null, ['document', 'info']],
    ['report.doc', null, ['info']],
    ['letter.odt', null, ['info']],
    ['notes.rtf', null, ['info']],
    ['Contacts.csv', 'text/csv', ['document', 'text', 'info']],
    ['Budget.xlsx', null, ['document', 'info']],
    ['old.xls', null, ['document', 'info']],
    ['sheet.ods', null, ['document', 'info']],
    ['figures.numbers', null, ['info']],
    ['Roadmap.pptx', null, ['document', 'info']],
    ['deck.ppt', null, ['info']],
    ['deck.key', null, ['info']],
    ['README.md', 'text/markdown', ['text', 'info']],
    ['page.html', 'text/html', ['text', 'info']],
    ['Old Photos.zip', 'application/zip', ['zip', 'info']],
    ['bundle.tar', null, ['info']],
    ['bundle.tgz', null, ['info']],
    ['backup.vlmr', 'application/octet-stream', ['info']],
    ['no-extension', null, ['info']],
    // a csv served as plain text is still a sheet by its extension
    ['list.csv', 'text/plain', ['document', 'text', 'info']],
  ])('%s (%s) is offered %j', (name, mime, viewers) => {
    expect(viewersFor(file(name, mime))).toEqual(viewers);
  });

  it('names every viewer kind', () => {
    expect(viewerNames).toEqual({
      preview: 'Preview',
      media: 'Media Player',
      pdf: 'PDF Viewer',
      document: 'Document Viewer',
      text: 'Text Viewer',
      zip: 'Archive Viewer',
      info: 'File Info',
    });
  });

  it.each([
    ['media', 900],
    ['preview', 900],
    ['pdf', 980],
    ['document', 980],
    ['text', 980],
    ['zip', 980],
    ['info', 980],
  ])('gives a %s window the width %i and the height 640', (kind, w) => {
    expect(viewerWindowSize(kind)).toEqual({ w, h: 640 });
  });
});

describe('suiteAppsFor', () => {
  it.each([
    ['report.doc', ['doc-editor']],
    ['report.docx', ['doc-editor']],
    ['Budget.xlsx', ['sheet-editor']],
    ['deck.key', ['slide-editor']],
    ['guide.pdf', ['pdf-tools', 'e-sign']],
    ['photo.png', ['image-editor', 'designer']],
    ['clip.webm', ['video-editor']],
    ['song.mp3', ['audio-editor']],
    ['notes.txt', []],
    ['Old Photos.zip', []],
    ['backup.vlmr', []],
  ])('%s goes to %j', (name, ids) => {
    expect(suiteAppsFor(file(name))).toEqual(ids);
  });
});

// A catalogue as the desktop's hooks answer from it.
function withCatalogue(apps) {
  const app = vi.fn();
  setViewerHooks({ app, appName: (id) => apps[id], folder: () => {} });
  return app;
}

const labels = (items) => items.map((item) => (item.sep ? '---' : item.label));

describe('openWithItems', () => {
  it.each([
    ['Contacts.csv', {}, ['Document Viewer (default)', 'Text Viewer', 'File Info']],
    [
      'guide.pdf',
      { 'pdf-tools': 'PDF Tools', 'e-sign': 'eSign' },
      ['PDF Viewer (default)', 'File Info', '---', 'Velmora PDF Tools', 'Velmora eSign'],
    ],
    ['guide.pdf', {}, ['PDF Viewer (default)', 'File Info']],
    // only one of the two PDF apps in the catalogue, and one whose name is empty
    [
      'guide.pdf',
      { 'e-sign': 'eSign', 'pdf-tools': '' },
      ['PDF Viewer (default)', 'File Info', '---', 'Velmora eSign'],
    ],
    ['report.doc', { 'doc-editor': 'Docs' }, ['File Info (default)', '---', 'Velmora Docs']],
    ['backup.vlmr', { 'doc-editor': 'Docs' }, ['File Info (default)']],
  ])('%s with the catalogue %j lists %j', (name, apps, expected) => {
    withCatalogue(apps);
    expect(labels(openWithItems(file(name)))).toEqual(expected);
  });

  it('asks the catalogue each time the menu is built', () => {
    const apps = {};
    withCatalogue(apps);
    expect(labels(openWithItems(file('clip.mp4')))).toEqual(['Media Player (default)', 'File Info']);
    apps['video-editor'] = 'Cut';
    expect(labels(openWithItems(file('clip.mp4')))).toEqual([
      'Media Player (default)',
      'File Info',
      '---',
      'Velmora Cut',
    ]);
  });

  it('opens the app through the hook with its id', () => {
    const app = withCatalogue({ 'image-editor': 'Photo', designer: 'Design' });
    const items = openWithItems(file('photo.png'));
    items.at(-1).run();
    items.at(-2).run();
    expect(app.mock.calls).toEqual([['designer'], ['image-editor']]);
  });

  it('lists no apps before the desktop registers its hooks', () => {
    expect(labels(openWithItems(file('guide.pdf')))).toEqual(['PDF Viewer (default)', 'File Info']);
  });
});

describe('the type an object URL carries', () => {
  it.each([
    // node name, node mime, served type, families, result
    ['a.png', 'image/png', 'image/png', ['image'], 'image/png'],
    ['a.png', 'text/html', 'text/html', ['image'], 'image/png'],
    ['a.svg', null, 'image/svg+xml; charset=utf-8', ['image'], 'image/svg+xml'],
    ['photo', 'text/html', 'text/html', ['image'], 'application/octet-stream'],
    ['a.png', null, 'IMAGE/WEBP', ['image'], 'image/webp'],
    ['a.png', null, 'image/<b>', ['image'], 'image/png'],
    ['clip.webm', 'video/webm', '', ['video', 'audio'], 'video/webm'],
    ['song.mp3', null, 'text/html', ['audio'], 'audio/mpeg'],
    ['song.mp3', null, 'video/mp4', ['audio'], 'audio/mpeg'],
    ['x.html', 'text/html', 'text/html', ['video', 'audio'], 'application/octet-stream'],
  ])('%s (%s, served %s) shown as %j is %s', (name, mime, served, families, expected) => {
    expect(viewerType(file(name, mime), served, families)).toBe(expected);
  });
});

import { describe, expect, test } from 'vitest';
import {
  classifyNode,
  fileExtension,
  fileKinds,
  kindBadges,
  kindColors,
  stackColor,
  stackOf,
  stacks,
} from '../../src/filekinds.js';

const file = (name, mime) => ({ id: 'n1', name, kind: 'file', mime, size: 1 });

describe('fileExtension', () => {
  test.each([
    ['photo.JPG', 'jpg'],
    ['archive.tar.gz', 'gz'],
    ['zip', 'zip'],
    ['README', 'readme'],
    ['notes.', ''],
    ['.bashrc', 'bashrc'],
    ['', ''],
    [undefined, ''],
    ['Report.Final.DOCX', 'docx'],
  ])('%j has the extension %j', (name, ext) => {
    expect(fileExtension(name)).toBe(ext);
  });
});

describe('classifyNode', () => {
  test.each([
    // The extension alone decides when there is no media type, compared lower-cased.
    [file('photo.JPG'), 'image'],
    [file('photo.jpeg', null), 'image'],
    [file('clip.ts'), 'text'],
    [file('song.ogg'), 'audio'],
    [file('README'), 'other'],
    [file('zip'), 'archive'],
    [file('archive.tar.gz'), 'archive'],
    [file('backup.tgz'), 'archive'],
    [file('letter.pages'), 'doc'],
    [file('budget.numbers'), 'sheet'],
    [file('talk.key'), 'slides'],
    [file('deck.PPTX'), 'slides'],
    [file('report.pdf'), 'pdf'],
    [file('movie.mkv'), 'video'],
    [file('config.yaml'), 'text'],
    [file('diagram.svg'), 'image'],
    // A media type test holds on its own, and an earlier row wins over a later one.
    [file('notes', 'text/plain'), 'text'],
    [file('data.csv', 'text/csv'), 'sheet'],
    [file('clip.ts', 'video/mp2t'), 'video'],
    [file('x.txt', 'application/pdf'), 'pdf'],
    [file('song.ogg', 'video/ogg'), 'video'],
    [file('blob', 'image/heic'), 'image'],
    [file('voice', 'audio/mpeg'), 'audio'],
    [file('page.html', 'application/octet-stream'), 'text'],
    // Media types compare exactly, letter case included.
    [file('scan', 'IMAGE/PNG'), 'other'],
    [file('scan', 'Application/PDF'), 'other'],
    [file('doc', 'application/pdf; charset=binary'), 'doc'],
    // A name ending in a dot has the empty extension: other unless the media type decides.
    [file('notes.'), 'other'],
    [file('notes.', 'text/plain'), 'text'],
    // A folder is a folder whatever its name says.
    [{ id: 'f', name: 'photos.png', kind: 'folder', mime: 'image/png' }, 'folder'],
    // Missing fields never throw.
    [{ kind: 'file' }, 'other'],
    [{ kind: 'file', name: 'a.png', mime: 42 }, 'image'],
  ])('%j is %s', (node, kind) => {
    expect(classifyNode(node)).toBe(kind);
  });
});

describe('stacks', () => {
  test('are listed in the order of display with their names', () => {
    expect(stacks.map((s) => [s.id, s.name])).toEqual([
      ['documents', 'Documents'],
      ['pictures', 'Pictures'],
      ['movies', 'Movies'],
      ['music', 'Music'],
      ['archives', 'Archives'],
      ['other', 'Other'],
    ]);
  });

  test.each([
    ['pdf', 'documents'],
    ['doc', 'documents'],
    ['sheet', 'documents'],
    ['slides', 'documents'],
    ['text', 'documents'],
    ['image', 'pictures'],
    ['video', 'movies'],
    ['audio', 'music'],
    ['archive', 'archives'],
    ['other', 'other'],
    ['folder', 'other'],
    ['nonsense', 'other'],
  ])('stackOf(%s) is %s', (kind, id) => {
    expect(stackOf(kind)).toBe(id);
  });

  test('every file kind but folder belongs to exactly one stack', () => {
    for (const kind of fileKinds.filter((k) => k !== 'folder')) {
      expect(
        stacks.filter((s) => s.kinds.includes(kind)),
        kind,
      ).toHaveLength(1);
    }
  });

  test.each([
    ['documents', '#3f7dff'],
    ['pictures', '#2fb37a'],
    ['movies', '#e8513a'],
    ['music', '#c06cff'],
    ['archives', '#a1846a'],
    ['other', '#8b93a1'],
    ['unknown', '#8b93a1'],
    ['toString', '#8b93a1'],
  ])('stack %s is coloured %s', (id, colour) => {
    expect(stackColor(id)).toBe(colour);
  });
});

test('kind colours and badges cover every file kind', () => {
  expect(Object.entries(kindColors).map(([kind, colour]) => [kind, colour, kindBadges[kind]])).toEqual([
    ['image', '#2fb37a', 'IMG'],
    ['video', '#e8513a', 'VID'],
    ['audio', '#c06cff', 'AUD'],
    ['pdf', '#e5484d', 'PDF'],
    ['doc', '#3f7dff', 'DOC'],
    ['sheet', '#1f9d55', 'XLS'],
    ['slides', '#ff8a3d', 'PPT'],
    ['text', '#8b93a1', 'TXT'],
    ['archive', '#a1846a', 'ZIP'],
    ['other', '#8b93a1', 'FILE'],
  ]);
});

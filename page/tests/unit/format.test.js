import { expect, test } from 'vitest';
import { formatSize } from '../../src/filekinds.js';

test.each([
  [0, '—'],
  [undefined, '—'],
  [null, '—'],
  [Number.NaN, '—'],
  ['not a number', '—'],
  [1, '1 B'],
  [1023, '1023 B'],
  [1024, '1.0 KB'],
  [1280, '1.3 KB'],
  [1536, '1.5 KB'],
  [10239, '10.0 KB'],
  [10240, '10 KB'],
  [1048575, '1024 KB'],
  [1048576, '1.0 MB'],
  [10485760, '10 MB'],
  [1.5 * 1024 ** 3, '1.5 GB'],
  [1024 ** 4, '1.0 TB'],
  [2 * 1024 ** 5, '2048 TB'],
  ['2048', '2.0 KB'],
])('formatSize(%j) is %j', (bytes, text) => {
  expect(formatSize(bytes)).toBe(text);
});

test('halves round up, in the decimal and in whole numbers', () => {
  // 1.25 KB and 10.5 KB sit exactly on a half.
  expect(formatSize(1.25 * 1024)).toBe('1.3 KB');
  expect(formatSize(10.5 * 1024)).toBe('11 KB');
  expect(formatSize(999.5 * 1024 ** 2)).toBe('1000 MB');
});

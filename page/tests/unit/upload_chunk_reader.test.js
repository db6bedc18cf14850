import { afterEach, describe, expect, test, vi } from 'vitest';
import { createHash, randomBytes } from 'node:crypto';
import { runJob } from '../../src/upload_chunk_reader.js';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Random bytes, so that a dropped, repeated or reordered piece shows in the digest.
const pattern = (n) => new Uint8Array(randomBytes(n));

// Runs a job and collects what it posts; `go` is the page's word that the chunk may be sent.
async function answersOf(job, go = { url: 'http://api.test/chunks/0', authorization: 'Bearer tok' }) {
  const posted = [];
  await runJob(job, (message) => posted.push(message), Promise.resolve(go));
  return posted;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('reading chunks for the digest', () => {
  // 4 MiB pieces: a chunk of 9 MiB is read in three, the last one short.
  const MIB = 1048576;

  test.each([
    ['in pieces', false],
    ['as a stream', true],
  ])(
    'chunks read %s, with the hash carried from job to job, give the digest of the whole file',
    async (_case, stream) => {
      const bytes = pattern(9 * MIB + 5);
      const file = new File([bytes], 'f.bin');
      const cut = 9 * MIB;
      const first = await answersOf({
        file,
        ranges: [[0, 0, cut]],
        state: null,
        hash: true,
        last: 1,
        body: null,
        stream,
      });
      expect(first).toHaveLength(1);
      expect(first[0].hashed).toMatchObject({ index: 0, hex: null });
      const second = await answersOf({
        file,
        ranges: [[1, cut, bytes.length]],
        state: first[0].hashed.state,
        hash: true,
        last: 1,
        body: null,
        stream,
      });
      expect(second[0].hashed).toMatchObject({ index: 1, hex: sha256(bytes) });
    },
  );

  test('one job reads several chunks and answers each, the last with the digest', async () => {
    const bytes = pattern(40);
    const file = new File([bytes], 'f.bin');
    const ranges = [
      [0, 0, 16],
      [1, 16, 32],
      [2, 32, 40],
    ];
    const answers = await answersOf({
      file,
      ranges,
      state: null,
      hash: true,
      last: 2,
      body: null,
      stream: true,
    });
    expect(answers.map((a) => a.hashed.index)).toEqual([0, 1, 2]);
    expect(answers.map((a) => a.hashed.hex)).toEqual([null, null, sha256(bytes)]);
    // A state is what the hash had seen up to that chunk's end: equal prefixes, equal states.
    const again = await answersOf({
      file,
      ranges: ranges.slice(0, 1),
      state: null,
      hash: true,
      last: 2,
      body: null,
    });
    expect(again[0].hashed.state).toEqual(answers[0].hashed.state);
  });

  test('an empty file hashes to the digest of no bytes', async () => {
    const answers = await answersOf({
      file: new File([], 'e'),
      ranges: [[0, 0, 0]],
      state: null,
      hash: true,
      last: 0,
      body: null,
    });
    expect(answers[0].hashed.hex).toBe(sha256(''));
  });

  test('a file that cannot be read rejects with the read error', async () => {
    const error = new DOMException('The file could not be read.', 'NotReadableError');
    const file = { slice: () => ({ arrayBuffer: () => Promise.reject(error) }) };
    await expect(
      answersOf({ file, ranges: [[0, 0, 10]], state: null, hash: true, last: 0, body: null }),
    ).rejects.toBe(error);
  });
});

describe('sending a chunk from memory', () => {
  test('sends the bytes it read, with the page token, and answers the status', async () => {
    // Two pieces, the second of a few bytes.
    const bytes = pattern(4 * 1048576 + 5);
    const sent = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url, init) => {
        sent.push({ url, init, digest: sha256(new Uint8Array(await init.body.arrayBuffer())) });
        return new Response('{}', { status: 200 });
      }),
    );
    const file = new File([bytes], 'f.bin');
    const answers = await answersOf({
      file,
      ranges: [[0, 0, bytes.length]],
      state: null,
      hash: true,
      last: 0,
      body: 'memory',
    });
    expect(answers).toEqual([
      { hashed: { index: 0, state: expect.any(Uint8Array), hex: sha256(bytes) } },
      { sent: { status: 200, body: null } },
    ]);
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe('http://api.test/chunks/0');
    expect(sent[0].init.method).toBe('PUT');
    expect(sent[0].init.headers).toEqual({
      Authorization: 'Bearer tok',
      'Content-Type': 'application/octet-stream',
    });
    expect(sent[0].digest).toBe(sha256(bytes));
  });

  test.each([
    [
      'a refusal with its parsed body',
      async () => Response.json({ userMessage: 'No room' }, { status: 413 }),
      { status: 413, body: { userMessage: 'No room' } },
    ],
    [
      'a refusal whose body is not JSON',
      async () => new Response('oops', { status: 500 }),
      { status: 500, body: {} },
    ],
    [
      'an unreachable service as status 0',
      async () => Promise.reject(new TypeError('Failed to fetch')),
      { status: 0, body: null },
    ],
  ])('answers %s', async (_case, answer, expected) => {
    vi.stubGlobal('fetch', vi.fn(answer));
    const answers = await answersOf({
      file: new File(['abc'], 'f'),
      ranges: [[0, 0, 3]],
      state: null,
      hash: false,
      last: 0,
      body: 'memory',
    });
    expect(answers).toEqual([{ hashed: { index: 0, state: null, hex: null } }, { sent: expected }]);
  });

  test('waits for its turn before it sends', async () => {
    const fetchStub = vi.fn(async () => new Response('{}'));
    vi.stubGlobal('fetch', fetchStub);
    let giveTurn;
    const turn = new Promise((resolve) => {
      giveTurn = resolve;
    });
    const posted = [];
    const job = {
      file: new File(['abc'], 'f'),
      ranges: [[0, 0, 3]],
      state: null,
      hash: true,
      last: 0,
      body: 'memory',
    };
    const running = runJob(job, (m) => posted.push(m), turn);
    await vi.waitFor(() => expect(posted).toHaveLength(1));
    expect(fetchStub).not.toHaveBeenCalled();
    giveTurn({ url: 'http://api.test/c', authorization: 'Bearer t' });
    await running;
    expect(fetchStub).toHaveBeenCalledTimes(1);
    expect(posted[1]).toEqual({ sent: { status: 200, body: null } });
  });
});

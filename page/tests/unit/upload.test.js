import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { API_BASE } from '../../src/config.js';
import { getAccessToken } from '../../src/auth.js';
import { chunkPlan, chunkSizeOf, fileDigest, uploadFile } from '../../src/drive.js';
import { resetDigestWorkerForTests, setDigestWorkerForTests } from '../../src/upload_digest.js';

vi.mock('../../src/auth.js', () => ({ getAccessToken: vi.fn() }));

const EMPTY_SHA256 = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';
const ABC_SHA256 = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

// A file that claims a size without holding its bytes: slices record their range, so plans over
// hundreds of MiB cost nothing. Its digest is taken over a stand-in of no bytes.
function sizedFile(size, { name = 'big.bin', type = '' } = {}) {
  return {
    name,
    type,
    size,
    slice: (start, end) => ({ start, end, size: end - start }),
    arrayBuffer: vi.fn(async () => new ArrayBuffer(0)),
  };
}

// A fake service for the three upload steps; `chunkBytes` is what the create step announces.
let log;
let createAnswer;
let failOn;
beforeEach(() => {
  log = [];
  createAnswer = { id: 'up-1' };
  failOn = null;
  getAccessToken.mockResolvedValue('tok');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url, options) => {
      const path = url.slice(API_BASE.length);
      const headers = new Headers(options.headers);
      log.push({ path, method: options.method, type: headers.get('Content-Type'), body: options.body });
      if (failOn && path.includes(failOn))
        return new Response('{"userMessage":"Chunk rejected"}', { status: 422 });
      if (path === '/drive/v1/uploads') return Response.json(createAnswer);
      if (path.endsWith('/commit')) return Response.json({ node: { id: 'n-new', name: 'x', kind: 'file' } });
      return new Response(null, { status: 204 });
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.clearAllMocks();
  resetDigestWorkerForTests();
});

// The engine without workers: the page digests the file itself.
const withoutWorkers = () =>
  setDigestWorkerForTests(() => {
    throw new ReferenceError('Worker is not defined');
  });

const chunkRequests = () => log.filter((r) => r.method === 'PUT');

describe('chunkPlan', () => {
  test.each([
    // size, chunk size, [index, start, end] of each chunk
    [0, 8388608, [[0, 0, 0]]],
    [1, 8388608, [[0, 0, 1]]],
    [8388608, 8388608, [[0, 0, 8388608]]],
    [
      8388609,
      8388608,
      [
        [0, 0, 8388608],
        [1, 8388608, 8388609],
      ],
    ],
    [
      3000000,
      1048576,
      [
        [0, 0, 1048576],
        [1, 1048576, 2097152],
        [2, 2097152, 3000000],
      ],
    ],
    [
      10,
      3,
      [
        [0, 0, 3],
        [1, 3, 6],
        [2, 6, 9],
        [3, 9, 10],
      ],
    ],
  ])('%i bytes in chunks of %i', (size, chunk, expected) => {
    expect(chunkPlan(size, chunk).map(([i, s, e]) => [i, s, e])).toEqual(expected);
  });

  test('a file of n bytes is sent in ceil(n / chunk) chunks', () => {
    for (const [n, chunk] of [
      [536870913, 8388608],
      [268435456, 8388608],
      [268435456, 33554432],
      [7, 2],
    ]) {
      expect(chunkPlan(n, chunk)).toHaveLength(Math.ceil(n / chunk));
    }
  });
});

describe('chunkSizeOf', () => {
  test.each([
    [undefined, 8388608],
    [null, 8388608],
    [0, 8388608],
    [-1, 8388608],
    [1.5, 8388608],
    ['x', 8388608],
    ['1048576', 8388608],
    [Number.NaN, 8388608],
    [Number.POSITIVE_INFINITY, 8388608],
    [1, 1],
    [1048576, 1048576],
    [33554432, 33554432],
    [67108864, 67108864],
  ])('chunkBytes %j gives chunks of %i', (announced, size) => {
    expect(chunkSizeOf(announced)).toBe(size);
  });
});

describe('uploadFile', () => {
  beforeEach(withoutWorkers);

  test('an empty file sends chunk 0 with no bytes, reports 1 and commits the digest of no bytes', async () => {
    const progress = [];
    const file = new File([], 'empty.txt', { type: 'text/plain' });
    const node = await uploadFile(file, 'folder-1', (p) => progress.push(p));
    expect(node).toEqual({ id: 'n-new', name: 'x', kind: 'file' });
    expect(log.map((r) => `${r.method} ${r.path}`)).toEqual([
      'POST /drive/v1/uploads',
      'PUT /drive/v1/uploads/up-1/chunks/0',
      'POST /drive/v1/uploads/up-1/commit',
    ]);
    expect(JSON.parse(log[0].body)).toEqual({
      parentId: 'folder-1',
      name: 'empty.txt',
      size: 0,
      mime: 'text/plain',
      device: 'Velmora Desktop',
      onConflict: 'copy',
    });
    expect(log[1].body.size).toBe(0);
    expect(progress).toEqual([1]);
    expect(JSON.parse(log[2].body)).toEqual({ sha256: EMPTY_SHA256 });
  });

  test('chunks keep the octet-stream type while JSON steps are JSON', async () => {
    await uploadFile(new File(['abc'], 'abc.txt'), null);
    expect(log.map((r) => r.type)).toEqual([
      'application/json',
      'application/octet-stream',
      'application/json',
    ]);
    expect(JSON.parse(log[2].body)).toEqual({ sha256: ABC_SHA256 });
  });

  test('a file with no media type sends mime null, and no folder sends parentId null', async () => {
    await uploadFile(new File(['x'], 'README'), undefined);
    expect(JSON.parse(log[0].body)).toMatchObject({ name: 'README', mime: null, parentId: null, size: 1 });
  });

  test('exactly 8388608 bytes without chunkBytes go in one chunk', async () => {
    const progress = [];
    await uploadFile(sizedFile(8388608), null, (p) => progress.push(p));
    expect(chunkRequests().map((r) => [r.body.start, r.body.end])).toEqual([[0, 8388608]]);
    expect(progress).toEqual([1]);
  });

  test('one byte more sends a second chunk of 1 byte', async () => {
    const progress = [];
    await uploadFile(sizedFile(8388609), null, (p) => progress.push(p));
    expect(chunkRequests().map((r) => [r.path, r.body.size])).toEqual([
      ['/drive/v1/uploads/up-1/chunks/0', 8388608],
      ['/drive/v1/uploads/up-1/chunks/1', 1],
    ]);
    expect(progress[0]).toBeCloseTo(8388608 / 8388609, 9);
    expect(progress[1]).toBe(1);
  });

  test('the service chunk size of 1048576 splits 3000000 bytes in three', async () => {
    createAnswer = { id: 'up-1', chunkBytes: 1048576 };
    const progress = [];
    await uploadFile(sizedFile(3000000), null, (p) => progress.push(p));
    expect(chunkRequests().map((r) => r.path.split('/').pop())).toEqual(['0', '1', '2']);
    expect(progress[0]).toBeCloseTo(0.35, 2);
    expect(progress[1]).toBeCloseTo(0.7, 2);
    expect(progress[2]).toBe(1);
  });

  test.each([0, -1, 1.5, 'x'])(
    'a chunkBytes of %j falls back to 8 MiB instead of looping',
    async (chunkBytes) => {
      createAnswer = { id: 'up-1', chunkBytes };
      await uploadFile(sizedFile(8388609), null);
      expect(chunkRequests().map((r) => r.body.size)).toEqual([8388608, 1]);
    },
  );

  test('chunks go one at a time: the next waits for the previous answer', async () => {
    createAnswer = { id: 'up-1', chunkBytes: 2 };
    let inFlight = 0;
    let most = 0;
    const plain = fetch.getMockImplementation();
    fetch.mockImplementation(async (url, options) => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 0));
      inFlight -= 1;
      return plain(url, options);
    });
    await uploadFile(new File(['abcdefg'], 'a.txt'), null);
    expect(chunkRequests()).toHaveLength(4);
    expect(most).toBe(1);
  });

  test('a file above 512 MiB commits sha256 null without reading its bytes', async () => {
    const file = sizedFile(536870913);
    await uploadFile(file, null);
    expect(chunkRequests()).toHaveLength(65);
    expect(file.arrayBuffer).not.toHaveBeenCalled();
    expect(JSON.parse(log.at(-1).body)).toEqual({ sha256: null });
  });

  test('a failed chunk fails the upload with its error, and nothing is committed', async () => {
    failOn = '/chunks/1';
    createAnswer = { id: 'up-1', chunkBytes: 1 };
    const progress = [];
    await expect(uploadFile(new File(['abc'], 'a.txt'), null, (p) => progress.push(p))).rejects.toMatchObject(
      {
        name: 'DriveError',
        status: 422,
        message: 'Chunk rejected',
      },
    );
    expect(log.map((r) => r.path.split('/').pop())).toEqual(['uploads', '0', '1']);
    expect(progress).toEqual([1 / 3]);
  });

  test('a failed create sends no chunk', async () => {
    failOn = '/drive/v1/uploads';
    await expect(uploadFile(new File(['abc'], 'a.txt'), null)).rejects.toMatchObject({ status: 422 });
    expect(log).toHaveLength(1);
  });

  test('without workers, the digest is computed after the last chunk and before the commit, from one read of the file', async () => {
    const order = [];
    const file = new File(['abc'], 'a.txt');
    const read = vi.spyOn(file, 'arrayBuffer');
    const digest = globalThis.crypto.subtle.digest.bind(globalThis.crypto.subtle);
    vi.spyOn(globalThis.crypto.subtle, 'digest').mockImplementation((...args) => {
      order.push(`digest after ${log.length} requests`);
      return digest(...args);
    });
    try {
      await uploadFile(file, null);
    } finally {
      vi.restoreAllMocks();
    }
    expect(order).toEqual(['digest after 2 requests']);
    expect(read).toHaveBeenCalledOnce();
    expect(log).toHaveLength(3);
    expect(JSON.parse(log.at(-1).body)).toEqual({ sha256: ABC_SHA256 });
  });

  test('without workers, a file that cannot be read fails the upload once its chunks went out, and nothing is committed', async () => {
    const file = new File(['abc'], 'a.txt');
    file.arrayBuffer = () =>
      Promise.reject(new DOMException('The file could not be read.', 'NotReadableError'));
    await expect(uploadFile(file, null)).rejects.toMatchObject({ name: 'NotReadableError' });
    expect(log.map((r) => r.method)).toEqual(['POST', 'PUT']);
  });
});

describe('uploadFile with a digest worker', () => {
  const WORKER_HEX = 'f0'.repeat(32);
  const unreadable = () => new DOMException('The file could not be read.', 'NotReadableError');

  // Stand-in workers: each records what it was sent, whether it was ended and how many requests had
  // gone out when it was started, and answers its message through `answer` (worker, message).
  let workers;
  function useWorkers(answer) {
    workers = [];
    setDigestWorkerForTests(() => {
      const worker = new EventTarget();
      Object.assign(worker, {
        sent: [],
        ended: false,
        startedAfter: log.length,
        terminate: () => {
          worker.ended = true;
        },
        postMessage: (message) => {
          worker.sent.push(message);
          setTimeout(() => answer(worker, message), 0);
        },
      });
      workers.push(worker);
      return worker;
    });
  }
  const reply = (data) => (worker) => {
    const event = new Event('message');
    event.data = data;
    worker.dispatchEvent(event);
  };
  const fire = (type) => (worker) => worker.dispatchEvent(new Event(type, { cancelable: true }));
  const commitBody = () => JSON.parse(log.at(-1).body);

  test('commits the digest the worker worked out, started with the file after the create', async () => {
    useWorkers(reply({ ok: true, hex: WORKER_HEX }));
    const file = new File(['abc'], 'a.txt');
    const read = vi.spyOn(file, 'arrayBuffer');
    const node = await uploadFile(file, null);
    expect(node).toMatchObject({ id: 'n-new' });
    expect(workers).toHaveLength(1);
    expect(workers[0].startedAfter).toBe(1);
    expect(workers[0].sent).toHaveLength(1);
    expect(workers[0].sent[0].file).toBe(file);
    expect(workers[0].ended).toBe(true);
    expect(read).not.toHaveBeenCalled();
    expect(log.map((r) => r.method)).toEqual(['POST', 'PUT', 'POST']);
    expect(commitBody()).toEqual({ sha256: WORKER_HEX });
  });

  test('the commit waits for a digest that is still being worked out after the last chunk', async () => {
    let answer;
    useWorkers((worker) => {
      answer = () => reply({ ok: true, hex: WORKER_HEX })(worker);
    });
    const upload = uploadFile(new File(['abc'], 'a.txt'), null);
    await vi.waitFor(() => expect(answer).toBeTypeOf('function'));
    await vi.waitFor(() => expect(log.map((r) => r.method)).toEqual(['POST', 'PUT']));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toHaveLength(2);
    answer();
    await upload;
    expect(commitBody()).toEqual({ sha256: WORKER_HEX });
  });

  // [case, how the worker answers, or a factory standing for the engine]
  test.each([
    ['its script cannot run', fire('error')],
    ['its message cannot be read', fire('messageerror')],
    ['it could not read the file', reply({ ok: false, name: 'NotReadableError', message: 'x' })],
    ['it answers no digest', reply({ ok: true, hex: 'ABC' })],
    ['it answers upper-case hex', reply({ ok: true, hex: 'F0'.repeat(32) })],
    ['it answers nothing useful', reply(null)],
  ])('when %s, the page digests the file itself, reading it once', async (_case, answer) => {
    useWorkers(answer);
    const file = new File(['abc'], 'a.txt');
    const read = vi.spyOn(file, 'arrayBuffer');
    await uploadFile(file, null);
    expect(workers[0].ended).toBe(true);
    expect(read).toHaveBeenCalledOnce();
    expect(commitBody()).toEqual({ sha256: ABC_SHA256 });
  });

  test('a file the worker cannot be handed is digested by the page', async () => {
    workers = [];
    setDigestWorkerForTests(() => {
      const worker = new EventTarget();
      worker.terminate = vi.fn();
      worker.postMessage = () => {
        throw new DOMException('could not be cloned', 'DataCloneError');
      };
      workers.push(worker);
      return worker;
    });
    await uploadFile(new File(['abc'], 'a.txt'), null);
    expect(workers[0].terminate).toHaveBeenCalledOnce();
    expect(commitBody()).toEqual({ sha256: ABC_SHA256 });
  });

  test('a file neither the worker nor the page can read fails the upload after its chunks', async () => {
    useWorkers(reply({ ok: false, name: 'NotReadableError', message: 'x' }));
    const file = new File(['abc'], 'a.txt');
    file.arrayBuffer = () => Promise.reject(unreadable());
    await expect(uploadFile(file, null)).rejects.toMatchObject({ name: 'NotReadableError' });
    expect(log.map((r) => r.method)).toEqual(['POST', 'PUT']);
  });

  test('a failed chunk ends the worker, and nothing is committed', async () => {
    useWorkers(() => {});
    failOn = '/chunks/0';
    await expect(uploadFile(new File(['abc'], 'a.txt'), null)).rejects.toMatchObject({ status: 422 });
    expect(workers[0].ended).toBe(true);
    expect(log.map((r) => r.method)).toEqual(['POST', 'PUT']);
  });

  test('a failed create starts no worker', async () => {
    useWorkers(reply({ ok: true, hex: WORKER_HEX }));
    failOn = '/drive/v1/uploads';
    await expect(uploadFile(new File(['abc'], 'a.txt'), null)).rejects.toMatchObject({ status: 422 });
    expect(workers).toEqual([]);
  });

  test.each([
    ['a file above 512 MiB', () => sizedFile(536870913), () => {}],
    ['an engine without crypto.subtle', () => new File(['abc'], 'a.txt'), () => vi.stubGlobal('crypto', {})],
  ])('%s starts no worker and commits sha256 null', async (_case, makeFile, prepare) => {
    useWorkers(reply({ ok: true, hex: WORKER_HEX }));
    prepare();
    await uploadFile(makeFile(), null);
    expect(workers).toEqual([]);
    expect(commitBody()).toEqual({ sha256: null });
  });
});

describe('fileDigest', () => {
  test.each([
    [[], EMPTY_SHA256],
    [['abc'], ABC_SHA256],
    [['a', 'bc'], ABC_SHA256],
  ])('of %j is the SHA-256 in lower-case hex', async (parts, digest) => {
    expect(await fileDigest(new Blob(parts))).toBe(digest);
  });

  test('zero-pads every byte', async () => {
    // SHA-256 of the single byte 0x00 starts with the byte 0x6e and holds several bytes below 0x10.
    const digest = await fileDigest(new Blob([new Uint8Array([0])]));
    expect(digest).toBe('6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d');
    expect(digest).toMatch(/^[0-9a-f]{64}$/);
  });

  test('is null one byte above 512 MiB, without reading the file', async () => {
    const file = sizedFile(536870913);
    expect(await fileDigest(file)).toBeNull();
    expect(file.arrayBuffer).not.toHaveBeenCalled();
  });

  test('a file of exactly 512 MiB is digested', async () => {
    const bytes = new TextEncoder().encode('abc');
    const file = { size: 536870912, arrayBuffer: vi.fn(async () => bytes.buffer) };
    expect(await fileDigest(file)).toBe(ABC_SHA256);
    expect(file.arrayBuffer).toHaveBeenCalledOnce();
  });

  test('is null where the engine offers no crypto.subtle', async () => {
    vi.stubGlobal('crypto', {});
    expect(await fileDigest(new Blob(['abc']))).toBeNull();
  });
});

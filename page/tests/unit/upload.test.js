import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createHash, randomBytes } from 'node:crypto';
import { API_BASE } from '../../src/config.js';
import { getAccessToken } from '../../src/auth.js';
import { chunkPlan, chunkSizeOf, uploadFile } from '../../src/drive_upload.js';
import {
  CHANGED_MESSAGE,
  UNREADABLE_MESSAGE,
  resetChunkWorkerForTests,
  setChunkWorkerForTests,
} from '../../src/upload_chunks.js';
import { runJob } from '../../src/upload_chunk_reader.js';

vi.mock('../../src/auth.js', () => ({ getAccessToken: vi.fn() }));

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const pattern = (n) => new Uint8Array(randomBytes(n));

// A file whose bytes the test can change afterwards, as a file on disk can be.
function fileOf(bytes, name = 'f.bin') {
  const file = { name, type: '', bytes };
  Object.defineProperty(file, 'size', { get: () => file.bytes.length });
  file.slice = (start, end) => new Blob([file.bytes.slice(start, end)]);
  file.arrayBuffer = () => new Blob([file.bytes]).arrayBuffer();
  return file;
}

// A file that claims a size without holding its bytes, for plans over hundreds of MiB.
function sizedFile(size) {
  return { name: 'big.bin', type: '', size, slice: (start, end) => ({ start, end }) };
}

// A stand-in drive service for the upload requests. Chunks are kept per upload; a chunk must come in
// order; the commit refuses a digest that does not match what was stored.
let service;
function newService() {
  return {
    chunkBytes: 16,
    uploads: new Map(),
    log: [],
    nodes: [],
    inFlight: 0,
    most: 0,
    // Set by tests:
    failChunk: null, // { index, status, times }
    knowsHeld: true,
    knowsDiscard: true,
    onCommit: null,
  };
}

const json = (body, status = 200) => Response.json(body, { status });
const notFound = () => json({ error: 'upload_not_found', message: 'This upload does not exist.' }, 404);

async function bytesOf(body) {
  if (!body) return new Uint8Array(0);
  // A sized file's slice stands for its length only.
  if (!(body instanceof Blob)) return { length: body.end - body.start };
  return new Uint8Array(await new Response(body).arrayBuffer());
}

function joined(chunks) {
  const length = chunks.reduce((n, c) => n + c.length, 0);
  if (!chunks.every((c) => c instanceof Uint8Array)) return { length };
  const out = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

async function answer(url, init = {}) {
  const path = url.slice(API_BASE.length);
  const method = init.method ?? 'GET';
  service.log.push(`${method} ${path.replace(/up-\d+/, 'UP')}`);
  let match;
  if (method === 'POST' && path === '/drive/v1/uploads') {
    const id = `up-${service.uploads.size + 1}`;
    service.uploads.set(id, { request: JSON.parse(init.body), chunks: [] });
    return json({ id, chunkBytes: service.chunkBytes });
  }
  if ((match = path.match(/^\/drive\/v1\/uploads\/([^/]+)\/chunks\/(\d+)$/))) {
    const upload = service.uploads.get(match[1]);
    const index = Number(match[2]);
    const bytes = await bytesOf(init.body);
    const fail = service.failChunk;
    if (fail && fail.index === index && fail.times > 0) {
      fail.times -= 1;
      if (fail.status === 0) throw new TypeError('Failed to fetch');
      return json({ userMessage: `Chunk ${index} failed` }, fail.status);
    }
    if (!upload) return notFound();
    if (index !== upload.chunks.length) return json({ error: 'chunk_out_of_order' }, 409);
    upload.chunks.push(bytes);
    return json({});
  }
  if ((match = path.match(/^\/drive\/v1\/uploads\/([^/]+)\/commit$/))) {
    await service.onCommit?.();
    const upload = service.uploads.get(match[1]);
    if (!upload) return notFound();
    service.uploads.delete(match[1]);
    const stored = joined(upload.chunks);
    const { sha256: sent } = JSON.parse(init.body);
    if (sent !== null && (!(stored instanceof Uint8Array) || sent !== sha256(stored)))
      return json({ userMessage: 'The file was damaged on the way.' }, 422);
    const node = {
      id: `n-${service.nodes.length + 1}`,
      name: upload.request.name,
      kind: 'file',
      stored,
      sent,
    };
    service.nodes.push(node);
    return json({ node });
  }
  if ((match = path.match(/^\/drive\/v1\/uploads\/([^/]+)$/))) {
    const upload = service.uploads.get(match[1]);
    if (method === 'GET') {
      if (!service.knowsHeld)
        return json({ error: 'unknown_operation' }, service.knowsHeld === false ? 404 : 405);
      return upload ? json({ id: match[1], chunks: upload.chunks.map((_, i) => i) }) : notFound();
    }
    if (method === 'DELETE') {
      if (!service.knowsDiscard) return json({ error: 'unknown_operation' }, 405);
      if (!upload) return notFound();
      service.uploads.delete(match[1]);
      return json({});
    }
  }
  return json({ error: 'unknown' }, 404);
}

// Stand-in workers that run the real chunk reader in this scope.
let workers;
class FakeWorker extends EventTarget {
  constructor() {
    super();
    this.ended = false;
    this.turn = new Promise((resolve) => {
      this.giveTurn = resolve;
    });
    workers.push(this);
  }

  deliver(data) {
    setTimeout(() => {
      if (!this.ended) this.dispatchEvent(Object.assign(new Event('message'), { data }));
    });
  }

  postMessage(data) {
    if (data.send) {
      this.giveTurn(data.send);
      return;
    }
    this.job = data.job;
    runJob(data.job, (m) => this.deliver(m), this.turn).catch((error) =>
      this.deliver({ failed: { name: error.name, message: error.message } }),
    );
  }

  terminate() {
    this.ended = true;
  }
}

beforeEach(() => {
  service = newService();
  workers = [];
  getAccessToken.mockResolvedValue('tok');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url, init) => {
      const chunk = String(url).includes('/chunks/');
      if (chunk) {
        service.inFlight += 1;
        service.most = Math.max(service.most, service.inFlight);
      }
      try {
        await new Promise((resolve) => setTimeout(resolve, 0));
        return await answer(String(url), init);
      } finally {
        if (chunk) service.inFlight -= 1;
      }
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.clearAllMocks();
  resetChunkWorkerForTests();
});

const chunkLog = () => service.log.filter((l) => l.startsWith('PUT')).map((l) => Number(l.split('/').pop()));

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
  ])('%i bytes in chunks of %i', (size, chunk, expected) => {
    expect(chunkPlan(size, chunk).map(([i, s, e]) => [i, s, e])).toEqual(expected);
  });

  test('a file of n bytes is sent in ceil(n / chunk) chunks, the progress reaching 1 at the last', () => {
    for (const [n, chunk] of [
      [536870913, 8388608],
      [268435456, 33554432],
      [7, 2],
    ]) {
      const plan = chunkPlan(n, chunk);
      expect(plan).toHaveLength(Math.ceil(n / chunk));
      expect(plan.at(-1)[3]).toBe(1);
    }
    expect(chunkPlan(3000000, 1048576).map((c) => c[3].toFixed(2))).toEqual(['0.35', '0.70', '1.00']);
  });
});

describe('chunkSizeOf', () => {
  test.each([
    [undefined, 8388608],
    [0, 8388608],
    [-1, 8388608],
    [1.5, 8388608],
    ['1048576', 8388608],
    [Number.NaN, 8388608],
    [1, 1],
    [33554432, 33554432],
  ])('chunkBytes %j gives chunks of %i', (announced, size) => {
    expect(chunkSizeOf(announced)).toBe(size);
  });
});

// Each case runs with the chunks sent from memory by the chunk workers (WebKit) and as file slices by
// the page (Chromium).
describe.each(['memory', 'slice'])('uploadFile, chunks sent as %s', (body) => {
  beforeEach(() => setChunkWorkerForTests(() => new FakeWorker(), body));

  test.each([
    ['an empty file, as one empty chunk', 0],
    ['a file of one short chunk', 3],
    ['a file of two whole chunks and a short one', 40],
  ])('%s is stored byte for byte and committed with its digest', async (_case, size) => {
    const bytes = pattern(size);
    const progress = [];
    const node = await uploadFile(fileOf(bytes, 'data.bin'), 'folder-1', (p) => progress.push(p));
    expect(node).toMatchObject({ name: 'data.bin', stored: bytes, sent: sha256(bytes) });
    expect(chunkLog()).toEqual(chunkPlan(size, 16).map(([i]) => i));
    expect(progress.at(-1)).toBe(1);
    expect(progress).toEqual(chunkPlan(size, 16).map((c) => c[3]));
    expect(service.uploads.get('up-1')).toBeUndefined();
    const created = service.log[0];
    expect(created).toBe('POST /drive/v1/uploads');
  });

  test('creates the upload as the service expects it', async () => {
    await uploadFile(fileOf(pattern(3), 'README'), undefined);
    expect(service.nodes[0]).toMatchObject({ name: 'README' });
    expect([...service.uploads.values()]).toEqual([]);
    const first = fetch.mock.calls[0];
    expect(JSON.parse(first[1].body)).toEqual({
      parentId: null,
      name: 'README',
      size: 3,
      mime: null,
      device: 'Velmora Desktop',
      onConflict: 'copy',
    });
  });

  test('chunks go one at a time, in order', async () => {
    await uploadFile(fileOf(pattern(100)), null);
    expect(chunkLog()).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(service.most).toBe(1);
  });

  test('a chunk refused with a 5xx fails the upload with a ticket; the retry sends only the chunks the service lacks and commits the same digest', async () => {
    const bytes = pattern(70);
    const file = fileOf(bytes);
    service.failChunk = { index: 2, status: 503, times: 1 };
    const error = await uploadFile(file, null).catch((e) => e);
    expect(error).toMatchObject({ name: 'DriveError', status: 503, message: 'Chunk 2 failed' });
    expect(error.retry).toBeTruthy();
    expect(service.nodes).toEqual([]);
    service.log = [];
    const progress = [];
    const node = await uploadFile(file, null, (p) => progress.push(p), { retry: error.retry });
    expect(service.log).toEqual([
      'GET /drive/v1/uploads/UP',
      'PUT /drive/v1/uploads/UP/chunks/2',
      'PUT /drive/v1/uploads/UP/chunks/3',
      'PUT /drive/v1/uploads/UP/chunks/4',
      'POST /drive/v1/uploads/UP/commit',
    ]);
    expect(node).toMatchObject({ stored: bytes, sent: sha256(bytes) });
    expect(progress.at(-1)).toBe(1);
  });

  test.each([
    ['the service unreachable', 0, "Can't reach Velmora Drive. Check your connection."],
    ['the service overloaded', 429, 'Chunk 1 failed'],
  ])('%s can be retried', async (_case, status, message) => {
    service.failChunk = { index: 1, status, times: 1 };
    const error = await uploadFile(fileOf(pattern(40)), null).catch((e) => e);
    expect(error).toMatchObject({ status, message });
    expect(error.retry).toBeTruthy();
  });

  test('a refusal that another try will not change carries no ticket', async () => {
    service.failChunk = { index: 0, status: 413, times: 1 };
    const error = await uploadFile(fileOf(pattern(40)), null).catch((e) => e);
    expect(error).toMatchObject({ status: 413 });
    expect(error.retry).toBeUndefined();
  });

  test.each([404, 405])(
    'with a service that answers %i to the held-chunks request, the retry sends from the chunk that failed',
    async (status) => {
      const bytes = pattern(60);
      const file = fileOf(bytes);
      service.failChunk = { index: 2, status: 500, times: 1 };
      const error = await uploadFile(file, null).catch((e) => e);
      service.knowsHeld = status === 404 ? false : null;
      service.log = [];
      const node = await uploadFile(file, null, undefined, { retry: error.retry });
      expect(chunkLog()).toEqual([2, 3]);
      expect(node).toMatchObject({ stored: bytes, sent: sha256(bytes) });
    },
  );

  test('a retry after the upload expired at the service starts a new upload', async () => {
    const bytes = pattern(40);
    const file = fileOf(bytes);
    service.failChunk = { index: 1, status: 502, times: 1 };
    const error = await uploadFile(file, null).catch((e) => e);
    service.uploads.clear();
    service.log = [];
    const node = await uploadFile(file, null, undefined, { retry: error.retry });
    expect(service.log).toEqual([
      'GET /drive/v1/uploads/UP',
      'PUT /drive/v1/uploads/UP/chunks/1',
      'POST /drive/v1/uploads',
      'PUT /drive/v1/uploads/UP/chunks/0',
      'PUT /drive/v1/uploads/UP/chunks/1',
      'PUT /drive/v1/uploads/UP/chunks/2',
      'POST /drive/v1/uploads/UP/commit',
    ]);
    expect(node).toMatchObject({ stored: bytes });
  });

  test('a file changed between the failure and the retry is refused, and the upload is discarded', async () => {
    const file = fileOf(pattern(60));
    service.failChunk = { index: 3, status: 500, times: 1 };
    const error = await uploadFile(file, null).catch((e) => e);
    file.bytes = pattern(60);
    service.log = [];
    const refused = await uploadFile(file, null, undefined, { retry: error.retry }).catch((e) => e);
    expect(refused).toMatchObject({ name: 'FileChangedError', message: CHANGED_MESSAGE });
    expect(refused.retry).toBeUndefined();
    // None of its new bytes went.
    expect(chunkLog()).toEqual([]);
    expect(service.log.at(-1)).toBe('DELETE /drive/v1/uploads/UP');
    expect(service.log.filter((l) => l.includes('/commit'))).toEqual([]);
    expect(service.uploads.size).toBe(0);
    expect(service.nodes).toEqual([]);
  });

  test('a file that can no longer be read fails with a clear message, and the upload is discarded', async () => {
    const file = fileOf(pattern(40));
    file.slice = () => ({
      arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotReadableError')),
      stream: () =>
        new ReadableStream({ pull: (c) => c.error(new DOMException('gone', 'NotReadableError')) }),
      size: 16,
    });
    const error = await uploadFile(file, null).catch((e) => e);
    expect(error).toMatchObject({ name: 'FileChangedError', message: UNREADABLE_MESSAGE });
    expect(service.log.at(-1)).toBe('DELETE /drive/v1/uploads/UP');
    expect(service.nodes).toEqual([]);
  });

  test('a chunk whose bytes the engine could not read is told apart from a service out of reach', async () => {
    setChunkWorkerForTests(() => {
      throw new ReferenceError('Worker is not defined');
    }, body);
    const file = fileOf(pattern(40));
    const gone = () => Promise.reject(new DOMException('gone', 'NotReadableError'));
    service.failChunk = { index: 1, status: 0, times: 1 };
    const slice = file.slice;
    file.slice = (start, end) => {
      const part = slice(start, end);
      if (start >= 16) part.slice = () => ({ arrayBuffer: gone });
      return part;
    };
    const error = await uploadFile(file, null).catch((e) => e);
    expect(error).toMatchObject({ name: 'FileChangedError', message: UNREADABLE_MESSAGE });
    expect(service.nodes).toEqual([]);
  });

  test('stopping between two chunks sends no further chunk, discards the upload and commits nothing', async () => {
    const stop = new AbortController();
    const progress = [];
    const upload = uploadFile(
      fileOf(pattern(80)),
      null,
      (p) => {
        progress.push(p);
        if (progress.length === 2) stop.abort();
      },
      { signal: stop.signal },
    );
    await expect(upload).rejects.toMatchObject({ name: 'AbortError' });
    expect(chunkLog().length).toBeLessThanOrEqual(3);
    expect(service.log.at(-1)).toBe('DELETE /drive/v1/uploads/UP');
    expect(service.log.filter((l) => l.includes('/commit'))).toEqual([]);
    expect(service.uploads.size).toBe(0);
    // Every worker the upload started has ended.
    expect(workers.every((w) => w.ended)).toBe(true);
  });

  test('a stop that comes once the commit went out lets the commit finish', async () => {
    const stop = new AbortController();
    service.onCommit = () => stop.abort();
    const bytes = pattern(20);
    const node = await uploadFile(fileOf(bytes), null, undefined, { signal: stop.signal });
    expect(node).toMatchObject({ stored: bytes });
    expect(service.log.filter((l) => l.startsWith('DELETE'))).toEqual([]);
  });

  test('a service without the discard request lets a stopped upload expire', async () => {
    service.knowsDiscard = false;
    const stop = new AbortController();
    const upload = uploadFile(fileOf(pattern(40)), null, () => stop.abort(), { signal: stop.signal });
    await expect(upload).rejects.toMatchObject({ name: 'AbortError' });
    expect(service.uploads.size).toBe(1);
  });

  test('where no worker can be made, the page sends the slices and digests the whole file itself', async () => {
    setChunkWorkerForTests(() => {
      throw new ReferenceError('Worker is not defined');
    }, body);
    const bytes = pattern(40);
    const node = await uploadFile(fileOf(bytes), null);
    expect(node).toMatchObject({ stored: bytes, sent: sha256(bytes) });
    expect(chunkLog()).toEqual([0, 1, 2]);
  });

  test('where the worker script does not load, the page sends the slices and digests the whole file itself', async () => {
    setChunkWorkerForTests(() => {
      const worker = new EventTarget();
      worker.postMessage = () => setTimeout(() => worker.dispatchEvent(new Event('error')));
      worker.terminate = () => {};
      return worker;
    }, body);
    const bytes = pattern(40);
    const node = await uploadFile(fileOf(bytes), null);
    expect(node).toMatchObject({ stored: bytes, sent: sha256(bytes) });
  });

  test('a token refused by the token provider fails the upload with its error', async () => {
    getAccessToken.mockResolvedValueOnce('tok').mockRejectedValue(new Error('signed out'));
    await expect(uploadFile(fileOf(pattern(40)), null)).rejects.toThrow('signed out');
    expect(service.nodes).toEqual([]);
  });
});

test('a file above 512 MiB commits sha256 null', async () => {
  setChunkWorkerForTests(() => new FakeWorker(), 'slice');
  service.chunkBytes = 268435456;
  const node = await uploadFile(sizedFile(536870913), null);
  expect(node.sent).toBeNull();
  expect(chunkLog()).toEqual([0, 1, 2]);
  expect(service.nodes[0].stored).toHaveLength(536870913);
  // Nothing is read for a digest.
  expect(workers).toEqual([]);
});

// Sends the chunks of one upload, in workers (upload_chunk_worker.js) that read the file piece by
// piece, and works out the file's digest alongside.
//
// How the bytes go depends on the engine. WebKit's network process sends a file-backed body by reading
// the file 8 KiB at a time, each read a round trip through a thread pool: 256 MiB of file slices took
// it about 3 s where curl takes 0.4 s. A body it holds in memory goes at the speed of the connection.
// So in WebKit each chunk has a worker of its own that reads the chunk in small pieces into a blob and
// sends the blob; the next chunk's worker reads while the chunk before is sent, and ending a worker
// releases at once what the engine kept for its chunk. Chromium sends file slices at full speed and
// memory bodies slowly (an ArrayBuffer body 20 times slower), so there the page sends the slices. In
// both, one more worker reads the whole file alongside for the digest, so that the hash (about 250 MiB/s
// here) does not hold back the sending.
//
// Chunks go one at a time and in order. The hash's state at every chunk boundary is kept (`states`), so
// that a later attempt at the same file, which reads every chunk again, finds out whether it changed.
import { API_BASE } from './config.js';
import { getAccessToken } from './auth.js';
import { driveFetch, failureOf } from './drive.js';
import { fileDigest } from './upload_digest.js';

const newWorker = () => new Worker(new URL('./upload_chunk_worker.js', import.meta.url), { type: 'module' });

let makeWorker = newWorker;
let forcedBody = null;

// For tests: a stand-in worker factory (one that throws stands for an engine without workers), and the
// way of sending chunks ('memory' or 'slice') whatever the engine.
export function setChunkWorkerForTests(factory, body = null) {
  makeWorker = factory;
  forcedBody = body;
}

export function resetChunkWorkerForTests() {
  makeWorker = newWorker;
  forcedBody = null;
}

// WebKit (the host's engine, and Safari's) names Apple as its vendor.
export function chunkBody() {
  if (forcedBody) return forcedBody;
  return /^Apple/.test(globalThis.navigator?.vendor ?? '') ? 'memory' : 'slice';
}

export const UNREADABLE_MESSAGE =
  "The file can't be read any more. It may have been moved, changed or deleted.";
export const CHANGED_MESSAGE = 'The file changed after its upload began. Upload it again.';

// A file that can no longer be read, or whose bytes differ from what an earlier attempt read.
export class FileChangedError extends Error {
  constructor(message) {
    super(message);
    this.name = 'FileChangedError';
  }
}

// No worker can run here (none can be made, its script does not load, or it cannot hash).
class NoWorker extends Error {}

// A read the engine refused means the file is gone or changed.
const READ_FAILURES = new Set(['NotReadableError', 'NotFoundError', 'SecurityError']);

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  promise.catch(() => {});
  return { promise, resolve, reject };
}

// A worker reading `job.ranges`: hashed(index) settles once that chunk has been read, send(go) has it
// send its chunk and resolves with the service's answer, stop() ends it whatever it was doing.
function startReader(job) {
  let worker;
  try {
    worker = makeWorker();
  } catch {
    throw new NoWorker();
  }
  const hashed = new Map(job.ranges.map(([index]) => [index, deferred()]));
  const sent = deferred();
  const everything = [...hashed.values(), sent];
  const fail = (error) => everything.forEach((d) => d.reject(error));
  const listening = new AbortController();
  const { signal } = listening;
  worker.addEventListener(
    'message',
    ({ data }) => {
      if (data?.hashed) hashed.get(data.hashed.index)?.resolve(data.hashed);
      else if (data?.sent) sent.resolve(data.sent);
      else
        fail(
          READ_FAILURES.has(data?.failed?.name) ? new FileChangedError(UNREADABLE_MESSAGE) : new NoWorker(),
        );
    },
    { signal },
  );
  // A worker that could not start (no module workers, a script that did not load): the page sends what
  // is left itself, which also tells a service out of reach from one that only serves no workers.
  const broken = (event) => {
    event?.preventDefault?.();
    fail(new NoWorker());
  };
  worker.addEventListener('error', broken, { signal });
  worker.addEventListener('messageerror', broken, { signal });
  try {
    worker.postMessage({ job });
  } catch {
    broken();
  }
  return {
    hashed: (index) => hashed.get(index).promise,
    send(go) {
      worker.postMessage({ send: go });
      return sent.promise;
    },
    stop() {
      listening.abort();
      worker.terminate();
      fail(new DOMException('The chunk was stopped.', 'AbortError'));
    },
  };
}

const sameState = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

// The run of one upload attempt: the first failure (or the signal's reason) ends it, and every worker
// it started ends with it.
function attemptRun(signal) {
  const failure = deferred();
  const workers = new Set();
  const onAbort = () => failure.reject(signal.reason);
  signal?.addEventListener('abort', onAbort);
  return {
    fail: (error) => failure.reject(error),
    // Waits for `promise`, unless the attempt fails first.
    wait: (promise) => Promise.race([promise, failure.promise]),
    start(job) {
      const reader = startReader(job);
      workers.add(reader);
      return reader;
    },
    end(reader) {
      reader.stop();
      workers.delete(reader);
    },
    close() {
      signal?.removeEventListener('abort', onAbort);
      for (const reader of workers) reader.stop();
      workers.clear();
    },
  };
}

// Keeps chunk `index`'s hash state, refusing a state that differs from an earlier attempt's.
function keepState(states, index, read) {
  const earlier = states[index + 1];
  if (read.state && earlier && !sameState(read.state, earlier)) throw new FileChangedError(CHANGED_MESSAGE);
  if (read.state) states[index + 1] = read.state;
}

const isAnswered = (answer) => answer.status >= 200 && answer.status <= 299;

// The file's digest, worked out by one worker that reads the whole file alongside the chunks being sent
// (`stream`: in the pieces the engine delivers; otherwise in pieces of the worker's own size, which
// WebKit releases at once). It keeps every chunk boundary's state. Where no worker can run, result()
// reads the whole file once the chunks have gone.
function startDigest(run, o, stream) {
  const none = { result: async () => null, checked: async () => {} };
  if (!o.hash) return none;
  let reader = null;
  try {
    reader = run.start({
      file: o.file,
      ranges: o.plan.map(([index, start, end]) => [index, start, end]),
      state: null,
      hash: true,
      last: o.plan.length - 1,
      body: null,
      stream,
    });
  } catch (error) {
    if (!(error instanceof NoWorker)) throw error;
    return { ...none, result: () => run.wait(fileDigest(o.file)) };
  }
  const reads = o.plan.map(([index]) =>
    reader.hashed(index).then((read) => keepState(o.states, index, read)),
  );
  for (const read of reads) read.catch((error) => (error instanceof NoWorker ? null : run.fail(error)));
  // Whether the worker could not run after all: the page then digests the whole file itself.
  const fallen = (error) => {
    if (!(error instanceof NoWorker)) throw error;
    return null;
  };
  return {
    // Resolves once chunk `index` has been read and found as an earlier attempt read it.
    checked: (index) => run.wait(reads[index]).catch(fallen),
    async result() {
      const last = await run.wait(reader.hashed(o.plan.length - 1)).catch(fallen);
      if (!last) return run.wait(fileDigest(o.file));
      await run.wait(Promise.all(reads));
      return last.hex;
    },
  };
}

// Before the first chunk an attempt sends after chunks the service already holds, those are read again
// and compared with what the attempt before read: a file changed in between is refused before any of
// its new bytes go.
function checkHeldBefore(digest, o, index) {
  let last = -1;
  for (const held of o.held) if (held < index && held > last) last = held;
  return last >= 0 ? digest.checked(last) : null;
}

// WebKit: a worker per chunk reads it into a blob and sends it; the next one reads while the one before
// is sent. The digest is worked out alongside.
async function sendFromMemory(run, o) {
  const digest = startDigest(run, o, false);
  let previous = Promise.resolve();
  for (const [index, start, end, progress] of o.plan) {
    if (o.held.has(index)) {
      o.onChunk(index, progress);
      continue;
    }
    const reader = run.start({
      file: o.file,
      ranges: [[index, start, end]],
      state: null,
      hash: false,
      last: -1,
      body: 'memory',
      stream: false,
    });
    const before = previous;
    const held = checkHeldBefore(digest, o, index);
    previous = (async () => {
      await before;
      await held;
      const go = { url: API_BASE + o.path(index), authorization: `Bearer ${await getAccessToken()}` };
      const answer = await reader.send(go);
      if (!isAnswered(answer)) throw failureOf(answer.status, answer.body);
      run.end(reader);
      o.onChunk(index, progress);
    })();
    previous.catch(run.fail);
    // The next chunk is read once this one is.
    await run.wait(reader.hashed(index));
  }
  await run.wait(previous);
  return digest.result();
}

// Whether the bytes of `blob` can still be read: a body the engine could not read fails as if the
// service could not be reached, which would send a person looking for the wrong fault.
async function readable(blob) {
  try {
    await blob.slice(0, 1).arrayBuffer();
    return true;
  } catch {
    return false;
  }
}

// Chromium: the page sends the slices while the digest is worked out alongside.
async function sendSlices(run, o) {
  const digest = startDigest(run, o, true);
  for (const [index, start, end, progress] of o.plan) {
    if (o.held.has(index)) {
      o.onChunk(index, progress);
      continue;
    }
    await checkHeldBefore(digest, o, index);
    const body = o.file.slice(start, end);
    try {
      await run.wait(
        driveFetch(o.path(index), {
          method: 'PUT',
          headers: { 'Content-Type': 'application/octet-stream' },
          body,
          signal: o.signal,
        }),
      );
    } catch (error) {
      if (error?.status === 0 && !(await readable(body))) throw new FileChangedError(UNREADABLE_MESSAGE);
      throw error;
    }
    o.onChunk(index, progress);
  }
  return digest.result();
}

// Sends the chunks of `plan` ([index, start, end, progress] each) that are not in `held`, reading every
// chunk for the digest when `hash` is set. `path(index)` is a chunk's path under the API base;
// `onChunk(index, progress)` hears every chunk that is done (a held one once it has been read);
// `states` holds the hash's state at each chunk boundary of an earlier attempt and gets this one's.
// Resolves to the file's digest (null without `hash`); rejects with the first failure, or the signal's
// reason once it is aborted.
export async function sendChunks(o) {
  const run = attemptRun(o.signal);
  try {
    o.signal?.throwIfAborted();
    if (chunkBody() === 'memory') {
      try {
        return await sendFromMemory(run, o);
      } catch (error) {
        if (!(error instanceof NoWorker)) throw error;
      }
      // No worker can send here: the page sends what is left as slices.
      run.close();
      const rest = attemptRun(o.signal);
      try {
        return await sendSlices(rest, { ...o, held: new Set([...o.held, ...o.confirmed()]) });
      } finally {
        rest.close();
      }
    }
    return await sendSlices(run, o);
  } finally {
    run.close();
  }
}

// The content digest an upload commits with: the SHA-256 of the file's bytes as 64 lower-case hex
// digits, or null above the digest limit or where the engine offers no crypto.subtle (pages served over
// plain HTTP from a non-local host).
//
// During an upload a worker reads the file as a stream and hashes it while the page sends the chunks,
// so that the commit does not wait for a second pass over the file and the file is never held in
// memory whole. Where no worker can do that, the page reads the whole file at once and hashes it with
// crypto.subtle once the chunks have gone out.

// Larger files are committed without a digest.
export const DIGEST_LIMIT_BYTES = 536870912;

const HEX_DIGEST = /^[0-9a-f]{64}$/;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

const canDigest = (file) => file.size <= DIGEST_LIMIT_BYTES && Boolean(globalThis.crypto?.subtle);

async function digestOf(bytes) {
  return hex(await globalThis.crypto.subtle.digest('SHA-256', bytes));
}

// The whole file read into memory and hashed by the engine.
export async function fileDigest(file) {
  return canDigest(file) ? digestOf(await file.arrayBuffer()) : null;
}

const newWorker = () => new Worker(new URL('./upload_digest_worker.js', import.meta.url), { type: 'module' });

let makeWorker = newWorker;

// For tests: a stand-in worker, or a factory that throws to stand for an engine without workers.
export function setDigestWorkerForTests(factory) {
  makeWorker = factory;
}

export function resetDigestWorkerForTests() {
  makeWorker = newWorker;
}

function startWorker() {
  try {
    return makeWorker();
  } catch {
    return null;
  }
}

// Reads the file whole at most once; a failed read surfaces only when the digest is asked for.
function wholeReader(file) {
  let bytes = null;
  return () => {
    if (!bytes) {
      bytes = file.arrayBuffer();
      bytes.catch(() => {});
    }
    return bytes;
  };
}

const noDigest = { result: async () => null, stop: () => {} };

// Starts the digest of `file` for an upload. result() resolves to the digest once the caller needs it
// (after the last chunk), or rejects with the read error of a file that cannot be read; stop() ends
// the work for an upload that failed before.
export function startUploadDigest(file) {
  if (!canDigest(file)) return noDigest;
  const readWhole = wholeReader(file);
  const worker = startWorker();
  if (!worker) {
    readWhole();
    return { result: async () => digestOf(await readWhole()), stop: () => {} };
  }

  const listening = new AbortController();
  const { signal } = listening;
  let settle;
  const answer = new Promise((resolve) => {
    settle = resolve;
  });
  const end = (digest) => {
    listening.abort();
    worker.terminate();
    settle(digest);
  };
  // A worker that cannot run here (no module workers or no WebAssembly, a script that did not load, a
  // file it could not read) or that answers with anything but a digest leaves the digest to the page.
  // A file that cannot be read then fails the upload with the page's own read error.
  const fallBack = () => {
    end(null);
    readWhole();
  };
  worker.addEventListener(
    'message',
    (event) => {
      const data = event.data;
      if (data?.ok === true && typeof data.hex === 'string' && HEX_DIGEST.test(data.hex)) end(data.hex);
      else fallBack();
    },
    { signal },
  );
  worker.addEventListener(
    'error',
    (event) => {
      event.preventDefault?.();
      fallBack();
    },
    { signal },
  );
  worker.addEventListener('messageerror', fallBack, { signal });
  try {
    worker.postMessage({ file });
  } catch {
    fallBack();
  }
  return {
    result: async () => (await answer) ?? digestOf(await readWhole()),
    stop: () => end(null),
  };
}

// The work of an upload chunk worker (upload_chunk_worker.js, which describes the messages): reading
// chunks into the file's hash and, for a chunk sent from memory, into a blob that it then sends.
import { createSHA256 } from 'hash-wasm';

// The size of the pieces a chunk is read in: small enough that the pieces in hand cost the page little
// memory, large enough that a chunk costs few reads. A piece that goes into a blob is handed to the
// engine's network process as well, which costs the page another copy while it goes, so those pieces
// are smaller.
const HASH_PIECE_BYTES = 4194304;
const BLOB_PIECE_BYTES = 2097152;

async function hasherFrom(state) {
  const hash = await createSHA256();
  if (state) hash.load(state);
  else hash.init();
  return hash;
}

// Reads one chunk as a stream into the hash, in whatever pieces the engine delivers.
async function streamChunk(file, start, end, hash) {
  const reader = file.slice(start, end).stream().getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return null;
    hash.update(value);
  }
}

// How many pieces are asked for ahead of the one being hashed. A worker's reads pass through the page's
// thread, which a frame can hold for a while (some 80 ms when the host draws in software); pieces read
// ahead keep the hash busy meanwhile.
const AHEAD = 3;

// Reads one chunk in pieces into the hash and, when a blob is wanted, into the chunk's blob, asking for
// the pieces ahead while it hashes. Each piece's buffer is given up at once rather than left to the
// collector, so that the worker never holds more than AHEAD + 1 pieces.
async function readChunk(file, start, end, hash, withBlob) {
  let blob = withBlob ? new Blob([]) : null;
  const size = withBlob ? BLOB_PIECE_BYTES : HASH_PIECE_BYTES;
  const reads = [];
  let asked = start;
  const askAhead = () => {
    while (asked < end && reads.length < AHEAD) {
      const read = file.slice(asked, Math.min(end, asked + size)).arrayBuffer();
      read.catch(() => {});
      reads.push(read);
      asked += size;
    }
  };
  askAhead();
  while (reads.length) {
    const bytes = await reads.shift();
    askAhead();
    if (blob) blob = new Blob([blob, bytes]);
    hash?.update(new Uint8Array(bytes));
    bytes.transfer?.(0);
  }
  return blob;
}

async function send({ url, authorization }, body) {
  try {
    const response = await fetch(url, {
      method: 'PUT',
      headers: { Authorization: authorization, 'Content-Type': 'application/octet-stream' },
      body,
    });
    const refusal = response.ok ? null : await response.json().catch(() => ({}));
    return { status: response.status, body: refusal };
  } catch {
    return { status: 0, body: null };
  }
}

// Runs one job, answering through `post`; `turn` resolves with the page's { url, authorization } once
// the chunk may go.
export async function runJob(job, post, turn) {
  const hash = job.hash ? await hasherFrom(job.state) : null;
  for (const [index, start, end] of job.ranges) {
    const blob = job.stream
      ? await streamChunk(job.file, start, end, hash)
      : await readChunk(job.file, start, end, hash, job.body === 'memory');
    const state = hash ? hash.save() : null;
    const hex = state && index === job.last ? (await hasherFrom(state)).digest('hex') : null;
    post({ hashed: { index, state, hex } });
    if (blob) post({ sent: await send(await turn, blob) });
  }
}

// The drive service's chunked upload: create, chunks, commit, and the two requests that let the page
// go on with an upload after a failure and give one up (which chunks the service holds; discarding
// the upload). It loads with the Finder, the only part of the page that uploads.
//
// A failed upload that may succeed when tried again (the service unreachable or failing) carries a
// `retry` ticket on its error: handed back to uploadFile, it goes on with the same upload from the
// first chunk the service does not hold, reading the held ones again only for the digest, so that a
// file changed in between is found out. A service without the newer requests (404 or 405) is sent the
// chunks from the one that failed; an upload the service no longer knows is started anew.
import { DriveError, driveFetch, driveJson, jsonBody, orTop, segment } from './drive.js';
import { canDigest } from './upload_digest.js';
import { sendChunks } from './upload_chunks.js';

export { DIGEST_LIMIT_BYTES, fileDigest } from './upload_digest.js';

export const DEFAULT_CHUNK_BYTES = 8388608;

// The service chooses the chunk size. Anything but a positive whole number is no valid answer; it falls
// back to the default rather than risk a loop that never advances (0) or a fractional slice.
export function chunkSizeOf(chunkBytes) {
  return Number.isSafeInteger(chunkBytes) && chunkBytes > 0 ? chunkBytes : DEFAULT_CHUNK_BYTES;
}

// The chunks of a file of `size` bytes as [index, start, end, progress]; an empty file still sends
// chunk 0 with no bytes, so that the service sees one chunk for every upload.
export function chunkPlan(size, chunkBytes) {
  const plan = [];
  for (let i = 0; i === 0 || i * chunkBytes < size; i += 1) {
    const start = i * chunkBytes;
    const end = Math.min(size, start + chunkBytes);
    plan.push([i, start, end, Math.min(1, ((i + 1) * chunkBytes) / Math.max(1, size))]);
  }
  return plan;
}

const uploadPath = (id) => `/drive/v1/uploads/${segment(id)}`;

// Failures that another try may not meet: the service unreachable, failing or overloaded.
export function isRetryable(error) {
  const status = error instanceof DriveError ? error.status : -1;
  return status === 0 || status === 408 || status === 429 || status >= 500;
}

const isAbort = (error) => error?.name === 'AbortError';

// Everything an upload needs to go on: the upload's id and chunk size once created, the chunks the
// service confirmed, and the hash's state at each chunk boundary read so far.
function newTicket(file, parentId) {
  return { file, parentId: orTop(parentId), id: null, chunkBytes: 0, confirmed: new Set(), states: [] };
}

async function create(ticket, signal) {
  const { file } = ticket;
  const created = await driveJson('/drive/v1/uploads', {
    ...jsonBody('POST', {
      parentId: ticket.parentId,
      name: file.name,
      size: file.size,
      mime: file.type || null,
      device: 'Velmora Desktop',
      onConflict: 'copy',
    }),
    signal,
  });
  ticket.id = created.id;
  ticket.chunkBytes = chunkSizeOf(created.chunkBytes);
  ticket.confirmed = new Set();
}

// The chunks the service holds of the upload ({ chunks: [index, …] }), or null where the service has
// no such request.
export async function heldChunks(id, signal) {
  try {
    const answer = await driveJson(uploadPath(id), { method: 'GET', signal });
    return new Set((Array.isArray(answer?.chunks) ? answer.chunks : []).filter(Number.isSafeInteger));
  } catch (error) {
    if (error instanceof DriveError && (error.status === 404 || error.status === 405)) return null;
    throw error;
  }
}

// Asks the service to drop an upload that will not be finished, partial file and all. Where it cannot
// (no such request, or out of reach), the upload expires there on its own.
export async function discardUpload(id) {
  try {
    await driveFetch(uploadPath(id), { method: 'DELETE' });
  } catch {
    // Left to expire.
  }
}

// Sends the chunks of the ticket's upload that are not in `held`; resolves to the file's digest.
function sendAll(ticket, held, onProgress, signal) {
  const { file } = ticket;
  return sendChunks({
    file,
    plan: chunkPlan(file.size, ticket.chunkBytes),
    held,
    hash: canDigest(file),
    path: (index) => `${uploadPath(ticket.id)}/chunks/${index}`,
    onChunk: (index, progress) => {
      ticket.confirmed.add(index);
      onProgress?.(progress);
    },
    confirmed: () => ticket.confirmed,
    states: ticket.states,
    signal,
  });
}

// Sends the chunks and commits. A commit that has gone out is not stopped: the file may already be a
// node at the service, and the caller learns which from the answer.
async function sendAndCommit(ticket, held, onProgress, signal) {
  const sha256 = await sendAll(ticket, held, onProgress, signal);
  signal?.throwIfAborted();
  const committed = await driveJson(`${uploadPath(ticket.id)}/commit`, jsonBody('POST', { sha256 }));
  return committed.node;
}

async function attempt(ticket, onProgress, signal) {
  if (!ticket.id) {
    await create(ticket, signal);
    return sendAndCommit(ticket, new Set(), onProgress, signal);
  }
  const held = (await heldChunks(ticket.id, signal)) ?? new Set(ticket.confirmed);
  try {
    return await sendAndCommit(ticket, held, onProgress, signal);
  } catch (error) {
    if (!(error instanceof DriveError) || error.status !== 404) throw error;
  }
  // The service no longer knows the upload (it expired): the file goes again as a new one.
  await create(ticket, signal);
  return sendAndCommit(ticket, new Set(), onProgress, signal);
}

// Uploads `file` into the folder `parentId` (null for the top level) and resolves to the new drive node.
// `onProgress` hears the share of the file the service has confirmed, from 0 to 1. Options: `signal`
// stops the upload (its requests aborted, the upload discarded at the service) until its commit has
// gone out; `retry`, the ticket of an earlier failure, goes on with that upload.
export async function uploadFile(file, parentId, onProgress, { signal, retry } = {}) {
  const ticket = retry ?? newTicket(file, parentId);
  try {
    return await attempt(ticket, onProgress, signal);
  } catch (error) {
    if (isAbort(error) || error?.name === 'FileChangedError') {
      if (ticket.id) await discardUpload(ticket.id);
    } else if (isRetryable(error)) {
      error.retry = ticket;
    }
    throw error;
  }
}

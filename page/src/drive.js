// The drive service client: the authorised request with its error mapping, the operations the page
// uses, and the chunked upload with its content digest. It keeps no state: every call asks the token
// provider for a token and goes to the service.
import { API_BASE } from './config.js';
import { getAccessToken } from './auth.js';
import { noteDriveReach } from './drive_events.js';
import { startUploadDigest } from './upload_digest.js';

export { DIGEST_LIMIT_BYTES, fileDigest } from './upload_digest.js';

export const UNREACHABLE_MESSAGE = "Can't reach Velmora Drive. Check your connection.";
export const SIGN_IN_AGAIN_MESSAGE = 'Please sign in again.';
export const DEFAULT_CHUNK_BYTES = 8388608;

export class DriveError extends Error {
  constructor(message, status) {
    super(message);
    this.name = 'DriveError';
    this.status = status;
  }
}

// The first of userMessage, message and error that is a non-empty text; a 401 always asks to sign in
// again, whatever the body says, and a body without any of them names the status.
export function errorMessage(status, body) {
  if (status === 401) return SIGN_IN_AGAIN_MESSAGE;
  const fields = body && typeof body === 'object' ? [body.userMessage, body.message, body.error] : [];
  const text = fields.find((f) => typeof f === 'string' && f !== '');
  return text ?? `Drive error ${status}`;
}

function requestHeaders(token, options) {
  const headers = new Headers({ Authorization: `Bearer ${token}` });
  new Headers(options.headers ?? {}).forEach((value, name) => headers.set(name, value));
  // Every JSON body of this client is a text; file chunks are blobs and keep the caller's type.
  if (typeof options.body === 'string') headers.set('Content-Type', 'application/json');
  return headers;
}

function unreachable() {
  noteDriveReach(false);
  return new DriveError(UNREACHABLE_MESSAGE, 0);
}

// A token refresh that could not reach the auth service (status 0) is the service going away too.
export async function driveFetch(path, options = {}) {
  const token = await getAccessToken().catch((error) => {
    throw error?.status === 0 ? unreachable() : error;
  });
  const headers = requestHeaders(token, options);
  const response = await fetch(API_BASE + path, { ...options, headers }).catch(() => {
    throw unreachable();
  });
  noteDriveReach(true);
  if (!response.ok) {
    const body = await response.json().catch(() => ({}));
    throw new DriveError(errorMessage(response.status, body), response.status);
  }
  return response;
}

// A body can stop before its end when the connection drops: the service went away. A success whose
// body is not JSON (an empty 204 included) still fails with the engine's parse error.
function readBody(response, read) {
  return read(response).catch((error) => {
    throw error instanceof SyntaxError ? error : unreachable();
  });
}

export async function driveJson(path, options = {}) {
  return readBody(await driveFetch(path, options), (response) => response.json());
}

function jsonBody(method, value) {
  return { method, body: JSON.stringify(value ?? {}) };
}

// Ids and section names come from the service, not from this page. They are still encoded as one path
// segment each, so that an id holding "/", "?", "#" or ".." cannot make a request reach another path.
const segment = (value) => encodeURIComponent(String(value));
const nodePath = (id) => `/drive/v1/nodes/${segment(id)}`;
const orTop = (parentId) => (parentId === undefined || parentId === '' ? null : parentId);

export const driveApi = {
  list: (parentId) =>
    driveJson(`/drive/v1/list${parentId ? `?parent=${encodeURIComponent(parentId)}` : ''}`, {
      method: 'GET',
    }),
  section: (name) => driveJson(`/drive/v1/${segment(name)}`, { method: 'GET' }),
  search: (query) => driveJson(`/drive/v1/search?q=${encodeURIComponent(query)}`, { method: 'GET' }),
  quota: () => driveJson('/drive/v1/quota', { method: 'GET' }),
  mkdir: (name, parentId) =>
    driveJson('/drive/v1/folders', jsonBody('POST', { name, parentId: orTop(parentId) })),
  rename: (id, name) => driveJson(nodePath(id), jsonBody('PATCH', { name })),
  move: (id, parentId) => driveJson(nodePath(id), jsonBody('PATCH', { parentId: orTop(parentId) })),
  trash: (id) => driveJson(`${nodePath(id)}/trash`, jsonBody('POST', {})),
  restore: (id) => driveJson(`${nodePath(id)}/restore`, jsonBody('POST', {})),
  star: (id, starred) => driveJson(`${nodePath(id)}/star`, jsonBody('POST', { starred })),
  blob: async (id) =>
    readBody(await driveFetch(`${nodePath(id)}/content?inline=1`, { method: 'GET' }), (r) => r.blob()),
  download: async (id) =>
    readBody(await driveFetch(`${nodePath(id)}/content`, { method: 'GET' }), (r) => r.blob()),
};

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

// Creates the upload, sends the chunks one at a time in order, then commits with the digest of the
// file, which is worked out while the chunks go (see upload_digest.js). Any failed step fails the whole
// upload with its error.
export async function uploadFile(file, parentId, onProgress) {
  const created = await driveJson(
    '/drive/v1/uploads',
    jsonBody('POST', {
      parentId: orTop(parentId),
      name: file.name,
      size: file.size,
      mime: file.type || null,
      device: 'Velmora Desktop',
      onConflict: 'copy',
    }),
  );
  const uploadPath = `/drive/v1/uploads/${segment(created.id)}`;
  const digest = startUploadDigest(file);
  try {
    // Each chunk is a slice of the file that the engine reads as it sends it.
    for (const [index, start, end, progress] of chunkPlan(file.size, chunkSizeOf(created.chunkBytes))) {
      await driveFetch(`${uploadPath}/chunks/${index}`, {
        method: 'PUT',
        headers: { 'Content-Type': 'application/octet-stream' },
        body: file.slice(start, end),
      });
      onProgress?.(progress);
    }
  } catch (error) {
    digest.stop();
    throw error;
  }
  const sha256 = await digest.result();
  const committed = await driveJson(`${uploadPath}/commit`, jsonBody('POST', { sha256 }));
  return committed.node;
}

// The drive service client: the authorised request with its error mapping and the operations the page
// uses. It keeps no state: every call asks the token provider for a token and goes to the service. The
// chunked upload is drive_upload.js, which loads with the Finder.
import { API_BASE } from './config.js';
import { getAccessToken } from './auth.js';
import { noteDriveReach } from './drive_events.js';

export const UNREACHABLE_MESSAGE = "Can't reach Velmora Drive. Check your connection.";
export const SIGN_IN_AGAIN_MESSAGE = 'Please sign in again.';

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

// The error of a failed answer: `status` 0 when the service could not be reached.
export function failureOf(status, body) {
  if (status === 0) {
    noteDriveReach(false);
    return new DriveError(UNREACHABLE_MESSAGE, 0);
  }
  return new DriveError(errorMessage(status, body), status);
}

// A token refresh that could not reach the auth service (status 0) is the service going away too.
export async function driveFetch(path, options = {}) {
  const token = await getAccessToken().catch((error) => {
    throw error?.status === 0 ? failureOf(0) : error;
  });
  let response;
  try {
    response = await fetch(API_BASE + path, { ...options, headers: requestHeaders(token, options) });
  } catch (error) {
    // A request the caller stopped ends with the caller's reason, not as an unreachable service.
    if (options.signal?.aborted) throw options.signal.reason ?? error;
    throw failureOf(0);
  }
  noteDriveReach(true);
  if (!response.ok) throw failureOf(response.status, await response.json().catch(() => ({})));
  return response;
}

// A body can stop before its end when the connection drops: the service went away. A success whose
// body is not JSON (an empty 204 included) still fails with the engine's parse error.
function readBody(response, read) {
  return read(response).catch((error) => {
    throw error instanceof SyntaxError ? error : failureOf(0);
  });
}

export async function driveJson(path, options = {}) {
  return readBody(await driveFetch(path, options), (response) => response.json());
}

export function jsonBody(method, value) {
  return { method, body: JSON.stringify(value ?? {}) };
}

// Ids and section names come from the service, not from this page. They are still encoded as one path
// segment each, so that an id holding "/", "?", "#" or ".." cannot make a request reach another path.
export const segment = (value) => encodeURIComponent(String(value));
const nodePath = (id) => `/drive/v1/nodes/${segment(id)}`;
export const orTop = (parentId) => (parentId === undefined || parentId === '' ? null : parentId);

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

// The plain HTTP calls to the auth service. Kept apart from the sign-in flows so that the session store
// can revoke a session without depending on the flows that create one.
import { AUTH_URL, AUTH_ANON_KEY } from './config.js';

export const FALLBACK_ERROR = 'Something went wrong.';

// The user-facing message of an error body: the first of its message fields that is present, an empty
// text included.
export function errorMessage(body) {
  for (const field of ['error_description', 'msg', 'message']) {
    if (body && typeof body === 'object' && body[field] !== undefined && body[field] !== null) {
      return String(body[field]);
    }
  }
  return FALLBACK_ERROR;
}

// Sends one call to the auth service and returns its parsed JSON body. A network failure is not caught:
// the engine's own error reaches the caller.
export async function authFetch(path, options = {}) {
  const headers = { apikey: AUTH_ANON_KEY, 'Content-Type': 'application/json', ...(options.headers || {}) };
  const response = await fetch(AUTH_URL + path, { ...options, headers });
  let body;
  try {
    body = await response.json();
  } catch {
    body = {};
  }
  if (!response.ok) {
    const error = new Error(errorMessage(body));
    error.status = response.status;
    throw error;
  }
  return body;
}

// Ends the session at the auth service. The caller never waits on an outcome: every failure, network
// failures included, is swallowed.
export async function revokeSession(accessToken) {
  try {
    await fetch(`${AUTH_URL}/auth/v1/logout?scope=local`, {
      method: 'POST',
      headers: { apikey: AUTH_ANON_KEY, Authorization: `Bearer ${accessToken}` },
    });
  } catch {
    // The session is already gone on this page; the service forgets it when the token expires.
  }
}

// The ways in: password sign-in, Google sign-in through the auth service with PKCE, the callback that
// finishes it on the next load, and the token provider that refreshes shortly before expiry.
import { AUTH_URL } from './config.js';
import { authFetch, revokeSession } from './auth_http.js';
import { getSession, isVerified, notifySessionChange, setSession, signOut } from './session.js';
import { recordActivity } from './activity.js';

export { authFetch, revokeSession };

export const PKCE_KEY = 'vl-desktop-pkce';
export const DESKTOP_REDIRECT = 'velmoradesktop://auth-callback';
export const REFRESH_MARGIN_S = 60;

export const MSG_CONFIRM_EMAIL = 'Please confirm your email first. Check your inbox for the Velmora link.';
export const MSG_GOOGLE_EXPIRED = 'Google sign-in expired. Please try again.';
export const MSG_NOT_VERIFIED = "That account isn't verified yet.";
export const MSG_SESSION_ENDED = 'Your session ended. Please sign in again.';
export const MSG_SIGNED_OUT = 'signed out';

let refreshInFlight = null;

export function base64url(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function makeVerifier() {
  return base64url(crypto.getRandomValues(new Uint8Array(48)));
}

export async function pkceChallenge(verifier) {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

export function redirectTarget() {
  if (window.__VL_DESKTOP_APP) return DESKTOP_REDIRECT;
  return location.origin + location.pathname;
}

export function authorizeUrl(redirectTo, challenge) {
  return (
    `${AUTH_URL}/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent(redirectTo)}` +
    `&code_challenge=${challenge}&code_challenge_method=s256`
  );
}

function postJson(path, body) {
  return authFetch(path, { method: 'POST', body: JSON.stringify(body) });
}

// Stores a fresh, verified session and tells the screen switch. Unverified accounts never keep one:
// their new tokens are revoked before the error is raised.
async function acceptSession(response, unverifiedMessage) {
  if (!isVerified(response.user)) {
    await revokeSession(response.access_token);
    throw new Error(unverifiedMessage);
  }
  setSession(response);
  recordActivity();
  notifySessionChange();
}

export async function signInWithPassword(email, password) {
  const response = await postJson('/auth/v1/token?grant_type=password', { email, password });
  await acceptSession(response, MSG_CONFIRM_EMAIL);
}

export async function startGoogleSignIn() {
  const verifier = makeVerifier();
  localStorage.setItem(PKCE_KEY, verifier);
  const challenge = await pkceChallenge(verifier);
  location.assign(authorizeUrl(redirectTarget(), challenge));
}

// Finishes a sign-in that came back in the address: a PKCE code or an error in the query, or implicit
// tokens in the fragment. The address is cleaned before any exchange, so a reload does not repeat it.
export async function finishAuthCallback() {
  const query = new URLSearchParams(location.search);
  const code = query.get('code') || '';
  const errorDescription = query.get('error_description') || '';
  if (code || errorDescription) {
    history.replaceState(history.state, '', location.pathname);
    if (errorDescription) throw new Error(errorDescription);
    const verifier = localStorage.getItem(PKCE_KEY);
    localStorage.removeItem(PKCE_KEY);
    if (!verifier) throw new Error(MSG_GOOGLE_EXPIRED);
    const response = await postJson('/auth/v1/token?grant_type=pkce', {
      auth_code: code,
      code_verifier: verifier,
    });
    await acceptSession(response, MSG_NOT_VERIFIED);
    return;
  }
  const fragment = new URLSearchParams(location.hash.slice(1));
  const accessToken = fragment.get('access_token');
  const refreshToken = fragment.get('refresh_token');
  if (!accessToken || !refreshToken) return;
  history.replaceState(history.state, '', location.pathname + location.search);
  const expiresIn = fragment.get('expires_in');
  const user = await authFetch('/auth/v1/user', { headers: { Authorization: `Bearer ${accessToken}` } });
  await acceptSession(
    {
      access_token: accessToken,
      refresh_token: refreshToken,
      expires_in: expiresIn ? Number(expiresIn) : 3600,
      user,
    },
    MSG_NOT_VERIFIED,
  );
}

// A refresh the auth service refused (an invalid, spent or revoked refresh token: a 4xx answer other
// than a timeout or a rate limit) ends the session. One that did not reach it (no network, so no
// status, or a 5xx answer) is no verdict on the session: the stored session stays, the caller hears
// that the service cannot be reached (status 0), and the next request refreshes again.
const refused = ({ status } = {}) => status < 500 && status != 408 && status != 429;

async function refresh(session) {
  let response;
  try {
    response = await postJson('/auth/v1/token?grant_type=refresh_token', {
      refresh_token: session.refresh_token,
    });
  } catch (error) {
    if (!refused(error)) throw Object.assign(Error('unreachable'), { status: 0 });
    await signOut(MSG_SESSION_ENDED);
    throw error;
  }
  // A sign-out while the call was out, in this page or in another tab (through storage), stands: the
  // answer must not write the session back.
  if (!getSession()) throw new Error(MSG_SIGNED_OUT);
  try {
    setSession(response);
  } catch (error) {
    await signOut(MSG_SESSION_ENDED);
    throw error;
  }
  return response.access_token;
}

// The one way other modules get a bearer token. Callers that arrive while a refresh is out share it, so
// a page makes at most one refresh call at a time and a failed refresh signs out once.
export async function getAccessToken() {
  const session = getSession();
  if (!session) throw new Error(MSG_SIGNED_OUT);
  if (session.expires_at - REFRESH_MARGIN_S > Date.now() / 1000) return session.access_token;
  if (!refreshInFlight) {
    refreshInFlight = refresh(session).finally(() => {
      refreshInFlight = null;
    });
  }
  return refreshInFlight;
}

export function resetAuthForTests() {
  refreshInFlight = null;
}

// The page's one current session record, its copy in localStorage, the signed-in marker cookie, the
// verified-account rule, the session-change listeners and sign-out.
import { SUITE_DOMAIN } from './config.js';
import { revokeSession } from './auth_http.js';

export { escapeHtml } from './html.js';

export const SESSION_KEY = 'vl-dash-session';
export const LAST_ACTIVE_KEY = 'vl-desktop-last-active';
export const MESSAGE_KEY = 'vl-desktop-msg';

const DEFAULT_LIFETIME_S = 3600;
const COOKIE_MAX_AGE_S = 2592000;

let current = null;
const listeners = new Set();

export function getSession() {
  return current;
}

// Builds the record from an auth response. A response without `expires_at` gets one from `expires_in`
// (or an hour) counted from now in whole seconds.
export function sessionRecord(response, nowMs = Date.now()) {
  let expiresAt = response.expires_at;
  if (expiresAt === undefined || expiresAt === null) {
    const lifetime = response.expires_in ?? DEFAULT_LIFETIME_S;
    expiresAt = Math.floor(nowMs / 1000) + Number(lifetime);
  }
  return {
    access_token: response.access_token,
    refresh_token: response.refresh_token,
    expires_at: expiresAt,
    user: response.user,
  };
}

// Replaces the current record (or clears it with null) in memory, storage and the cookie. Listeners are
// not told: sign-in and sign-out notify themselves, a token refresh must not rebuild the screen.
export function setSession(response) {
  if (response) {
    current = sessionRecord(response);
    localStorage.setItem(SESSION_KEY, JSON.stringify(current));
  } else {
    current = null;
    localStorage.removeItem(SESSION_KEY);
  }
  writeSignedInCookie(Boolean(current));
}

// Parses a stored value; anything but an object with a non-empty access token counts as signed out.
export function parseStoredSession(text) {
  if (text === null || text === undefined) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  if (typeof value.access_token !== 'string' || value.access_token === '') return null;
  return value;
}

// Makes the stored record the current one. A bad stored value stays in storage until the next
// setSession, so another page that wrote it keeps its copy.
export function loadSession() {
  let text;
  try {
    text = localStorage.getItem(SESSION_KEY);
  } catch {
    text = null;
  }
  current = parseStoredSession(text);
  return current;
}

function present(value) {
  return value !== undefined && value !== null && value !== '';
}

export function isVerified(user) {
  if (!user || typeof user !== 'object') return false;
  if (present(user.email_confirmed_at) || present(user.confirmed_at)) return true;
  return user.app_metadata?.provider === 'google' && present(user.email);
}

// The marker cookie text for a host, or null when the host is not one of the suite's (a plain test of
// the host name's end, as the suite's other pages do).
export function signedInCookie(hostname, signedIn, domain = SUITE_DOMAIN) {
  if (!domain || !String(hostname).endsWith(domain)) return null;
  const value = signedIn ? 'vl_signed_in=1' : 'vl_signed_in=';
  const maxAge = signedIn ? COOKIE_MAX_AGE_S : 0;
  return `${value}; Domain=.${domain}; Path=/; Max-Age=${maxAge}; Secure; SameSite=Lax`;
}

function writeSignedInCookie(signedIn) {
  const cookie = signedInCookie(location.hostname, signedIn);
  if (cookie) document.cookie = cookie;
}

// Returns the removal of the listener.
export function onSessionChange(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function notifySessionChange() {
  for (const listener of [...listeners]) listener(current);
}

// Clears the session before the logout call goes out, so nothing on the page can use it meanwhile; the
// message is stored only once the call has returned, right before the listeners are told.
export async function signOut(message) {
  const previous = current;
  setSession(null);
  localStorage.removeItem(LAST_ACTIVE_KEY);
  if (previous) await revokeSession(previous.access_token);
  if (message) sessionStorage.setItem(MESSAGE_KEY, message);
  notifySessionChange();
}

export function resetSessionForTests() {
  current = null;
  listeners.clear();
}

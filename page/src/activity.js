// Activity tracking: the shared last-activity time, the sign-out after 15 minutes without activity in
// any page of the origin, and the agreement with other pages through the storage event.
import {
  LAST_ACTIVE_KEY,
  SESSION_KEY,
  getSession,
  isVerified,
  loadSession,
  notifySessionChange,
  setSession,
  signOut,
} from './session.js';

export const WRITE_INTERVAL_MS = 5000;
export const CHECK_INTERVAL_MS = 15000;
export const INACTIVITY_LIMIT_MS = 900000;
export const INACTIVITY_MESSAGE = 'You were signed out after 15 minutes of inactivity.';
export const UNVERIFIED_MESSAGE = 'Please confirm your email first.';

const ACTIVITY_EVENTS = ['pointerdown', 'keydown', 'wheel', 'touchstart', 'pointermove'];

// This page's last write; 0 at load so that the first activity always writes.
let lastWrite = 0;
let checkTimer = null;

export function recordActivity() {
  const now = Date.now();
  if (now - lastWrite <= WRITE_INTERVAL_MS) return;
  lastWrite = now;
  localStorage.setItem(LAST_ACTIVE_KEY, String(now));
}

export function checkInactivity() {
  if (!getSession()) return;
  const now = Date.now();
  const stored = localStorage.getItem(LAST_ACTIVE_KEY);
  const lastActive = stored === null ? now : Number(stored);
  if (now - lastActive >= INACTIVITY_LIMIT_MS) signOut(INACTIVITY_MESSAGE);
}

function onStorage(event) {
  if (event.key !== SESSION_KEY) return;
  if (event.newValue === null && wroteBackEndedSession()) {
    setSession(null);
  } else {
    loadSession();
  }
  notifySessionChange();
}

// Another page signed out while this page's token refresh was out, and the refresh answer arrived
// before the news did: this page wrote the ended session back, and what storage holds now is that
// record, which the service has already revoked with the rest of the session.
function wroteBackEndedSession() {
  const session = getSession();
  return session !== null && localStorage.getItem(SESSION_KEY) === JSON.stringify(session);
}

// Run once by the boot. The sign-outs it may start are not awaited: the first screen is shown while
// their logout call is still out, and rebuilt with the message once they finish.
export function startActivityTracking() {
  for (const type of ACTIVITY_EVENTS) window.addEventListener(type, recordActivity, { passive: true });
  checkTimer = setInterval(checkInactivity, CHECK_INTERVAL_MS);
  window.addEventListener('visibilitychange', checkInactivity);
  window.addEventListener('storage', onStorage);
  if (!getSession()) return;
  if (localStorage.getItem(LAST_ACTIVE_KEY) === null) recordActivity();
  checkInactivity();
  const session = getSession();
  if (session && !isVerified(session.user)) signOut(UNVERIFIED_MESSAGE);
}

export function resetActivityForTests() {
  for (const type of ACTIVITY_EVENTS) window.removeEventListener(type, recordActivity);
  window.removeEventListener('visibilitychange', checkInactivity);
  window.removeEventListener('storage', onStorage);
  if (checkTimer !== null) clearInterval(checkTimer);
  checkTimer = null;
  lastWrite = 0;
}

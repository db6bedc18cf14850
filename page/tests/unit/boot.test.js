import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { boot, currentScreen, resetBootForTests, switchScreen } from '../../src/boot.js';
import {
  LAST_ACTIVE_KEY,
  MESSAGE_KEY,
  SESSION_KEY,
  getSession,
  loadSession,
  notifySessionChange,
  resetSessionForTests,
  setSession,
} from '../../src/session.js';
import {
  INACTIVITY_MESSAGE,
  checkInactivity,
  recordActivity,
  resetActivityForTests,
} from '../../src/activity.js';
import { PKCE_KEY, resetAuthForTests } from '../../src/auth.js';
import { announce } from '../../src/announce.js';
import { listWindows, openWindow, resetWindowsForTests } from '../../src/windows.js';
import { openMenuBarMenu, resetMenusForTests } from '../../src/menus.js';

const PAGE = 'http://127.0.0.1:8787/desktop/';
const verifiedUser = { email: 'ana@velmora.test', email_confirmed_at: '2026-01-01T00:00:00Z' };
const T0 = Date.UTC(2026, 11, 14, 9, 0, 0);

function storedRecord(user = verifiedUser, token = 'A0') {
  return JSON.stringify({ access_token: token, refresh_token: 'R0', expires_at: T0 / 1000 + 3600, user });
}

// What the page script does when it loads: read the stored session once, then boot.
async function startPage() {
  loadSession();
  await boot();
}

const $ = (selector) => document.querySelector(selector);
const errorText = () => $('.lerr')?.textContent;

let logoutCalls;
let releaseLogout;

beforeEach(() => {
  document.body.innerHTML =
    '<a class="skip" href="#desk">Skip to desktop</a><div id="root"></div><div id="live" class="sr" aria-live="polite"></div>';
  localStorage.clear();
  sessionStorage.clear();
  resetSessionForTests();
  resetActivityForTests();
  resetAuthForTests();
  resetBootForTests();
  resetWindowsForTests();
  resetMenusForTests();
  window.happyDOM.setURL(PAGE);
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  logoutCalls = 0;
  releaseLogout = null;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url) => {
      if (String(url).includes('/auth/v1/logout')) {
        logoutCalls += 1;
        await new Promise((resolve) => (releaseLogout = resolve));
        return new Response(null, { status: 204 });
      }
      return new Response('{}', { status: 404 });
    }),
  );
});

afterEach(() => {
  resetActivityForTests();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('boot', () => {
  it.each([['null'], ['{}'], ['not json{'], ['{"access_token":""}']])(
    'a stored session of %j starts on the sign-in screen without a message',
    async (stored) => {
      localStorage.setItem(SESSION_KEY, stored);
      await startPage();
      expect(currentScreen()).toBe('login');
      expect($('main.login#desk')).not.toBeNull();
      expect(errorText()).toBe('');
      expect(localStorage.getItem(SESSION_KEY)).toBe(stored);
    },
  );

  it('a verified stored session shows the desktop with the email as text', async () => {
    const hostile = { ...verifiedUser, email: '<img src=x onerror="window.__pwned=1">@x.test' };
    localStorage.setItem(SESSION_KEY, storedRecord(hostile));
    await startPage();
    expect(currentScreen()).toBe('desk');
    const desk = $('main.desk#desk');
    expect($('.mb-user').getAttribute('aria-label')).toBe(`Account: ${hostile.email}`);
    expect($('.mb-user').textContent).toBe('<');
    expect(document.querySelectorAll('#root img').length).toBe(1);
    // The skip link has its target on this screen as on the sign-in screen.
    expect(document.getElementById($('.skip').getAttribute('href').slice(1))).toBe(desk);
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBe(String(T0));
  });

  it('a failed callback shows its text once', async () => {
    window.happyDOM.setURL(`${PAGE}?code=abc`);
    await startPage();
    expect(errorText()).toBe('Google sign-in expired. Please try again.');
    expect(location.href).toBe(PAGE);
    notifySessionChange();
    expect(currentScreen()).toBe('login');
    expect(errorText()).toBe('');
  });

  it('an error_description is shown as text on the sign-in screen', async () => {
    localStorage.setItem(PKCE_KEY, 'v');
    window.happyDOM.setURL(`${PAGE}?error_description=${encodeURIComponent('<b>Denied</b> & gone')}`);
    await startPage();
    expect(errorText()).toBe('<b>Denied</b> & gone');
    expect($('.lerr b')).toBeNull();
  });

  it('a stored unverified session is signed out: first screen plain, then rebuilt with the message', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord({ email: 'p@x', email_confirmed_at: null }));
    await startPage();
    expect(currentScreen()).toBe('login');
    expect(errorText()).toBe('');
    expect(getSession()).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(logoutCalls).toBe(1);
    releaseLogout();
    await vi.waitFor(() => expect(errorText()).toBe('Please confirm your email first.'));
    expect(sessionStorage.getItem(MESSAGE_KEY)).toBeNull();
  });

  it('a desktop already shown is not rebuilt when the session changes', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    await startPage();
    const desk = $('main.desk');
    setSession({ access_token: 'A1', refresh_token: 'R1', expires_in: 3600, user: verifiedUser });
    notifySessionChange();
    expect($('main.desk')).toBe(desk);
  });

  it('the way to the sign-in screen closes every window and context menu', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    await startPage();
    const wins = document.createElement('div');
    wins.id = 'wins';
    document.body.append(wins);
    const onClose = vi.fn();
    const body = document.createElement('div');
    openWindow({ id: 'finder', title: 'Finder', icon: '', body, onClose });
    // A real menu, opened from a menu-bar button, with its outside-press listener in place.
    const anchor = document.createElement('button');
    document.body.append(anchor);
    const added = vi.spyOn(document, 'addEventListener');
    const run = vi.fn();
    openMenuBarMenu(anchor, [['Sign out', run]]);
    vi.advanceTimersByTime(0);
    const outsidePress = added.mock.calls.find(([type]) => type === 'pointerdown');
    expect(outsidePress[2].signal.aborted).toBe(false);
    expect(listWindows().length).toBe(1);
    setSession(null);
    notifySessionChange();
    expect(listWindows()).toEqual([]);
    expect(document.querySelector('.win')).toBeNull();
    expect(document.querySelector('.ctx-layer, .ctx')).toBeNull();
    // Closed by the menu module: its listeners are gone and its button no longer says it is open.
    expect(outsidePress[2].signal.aborted).toBe(true);
    expect(anchor.getAttribute('aria-expanded')).toBe('false');
    expect(run).not.toHaveBeenCalled();
    // The window's own close ran, so that what it held (a Finder view, a viewer's content) went too.
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(currentScreen()).toBe('login');
  });

  it('the sign-in screen is rebuilt on every switch, losing what was typed', async () => {
    await startPage();
    $('#le').value = 'typed@x';
    switchScreen();
    expect($('#le').value).toBe('');
  });
});

describe('other pages of the origin', () => {
  function storageEvent(key, newValue) {
    if (newValue === null) localStorage.removeItem(key);
    else localStorage.setItem(key, newValue);
    window.dispatchEvent(new StorageEvent('storage', { key, newValue }));
  }

  it('a session written elsewhere shows the desktop; removed elsewhere, the sign-in screen without a message', async () => {
    await startPage();
    storageEvent(SESSION_KEY, storedRecord());
    expect(currentScreen()).toBe('desk');
    storageEvent(SESSION_KEY, null);
    expect(currentScreen()).toBe('login');
    expect(errorText()).toBe('');
  });

  it('a sign-out elsewhere also clears the session this page wrote back after it, from a refresh answer that arrived before the news', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    await startPage();
    expect(currentScreen()).toBe('desk');
    // The other page removed the session; this page's refresh answer then wrote its record back, and
    // only afterwards does the removal reach this page.
    localStorage.removeItem(SESSION_KEY);
    setSession({ access_token: 'A1', refresh_token: 'R1', expires_in: 3600, user: verifiedUser });
    window.dispatchEvent(new StorageEvent('storage', { key: SESSION_KEY, newValue: null }));
    expect(currentScreen()).toBe('login');
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(getSession()).toBeNull();
  });

  it('a removal elsewhere followed by a session another page wrote keeps that session', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    await startPage();
    // By the time the removal is heard, storage already holds another page's new sign-in.
    const other = storedRecord(verifiedUser, 'other-page');
    localStorage.setItem(SESSION_KEY, other);
    window.dispatchEvent(new StorageEvent('storage', { key: SESSION_KEY, newValue: null }));
    expect(localStorage.getItem(SESSION_KEY)).toBe(other);
    expect(getSession().access_token).toBe('other-page');
    expect(currentScreen()).toBe('desk');
  });

  it('a session replaced elsewhere by an unverified one switches to sign-in', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    await startPage();
    storageEvent(SESSION_KEY, storedRecord({ email: 'p@x' }));
    expect(currentScreen()).toBe('login');
  });

  it('other keys are ignored', async () => {
    await startPage();
    localStorage.setItem(SESSION_KEY, storedRecord());
    window.dispatchEvent(new StorageEvent('storage', { key: 'vl-desktop-view', newValue: 'list' }));
    expect(currentScreen()).toBe('login');
    expect(getSession()).toBeNull();
  });
});

describe('activity', () => {
  it('writes at most once per 5 s', () => {
    recordActivity();
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBe(String(T0));
    vi.setSystemTime(T0 + 3000);
    recordActivity();
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBe(String(T0));
    vi.setSystemTime(T0 + 5000);
    recordActivity();
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBe(String(T0));
    vi.setSystemTime(T0 + 5001);
    recordActivity();
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBe(String(T0 + 5001));
  });

  it('is recorded from input events once the boot has run, signed in or not', async () => {
    await startPage();
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBeNull();
    vi.setSystemTime(T0 + 10000);
    window.dispatchEvent(new Event('keydown'));
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBe(String(T0 + 10000));
    vi.setSystemTime(T0 + 20000);
    window.dispatchEvent(new Event('pointermove'));
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBe(String(T0 + 20000));
  });

  it('signs out within 15 s of 15 minutes without activity, with its message', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    await startPage();
    expect(currentScreen()).toBe('desk');
    vi.advanceTimersByTime(900000 - 15000);
    expect(currentScreen()).toBe('desk');
    expect(logoutCalls).toBe(0);
    vi.advanceTimersByTime(15000);
    expect(getSession()).toBeNull();
    expect(logoutCalls).toBe(1);
    releaseLogout();
    await vi.waitFor(() => expect(currentScreen()).toBe('login'));
    expect(errorText()).toBe(INACTIVITY_MESSAGE);
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBeNull();
  });

  it('activity written by another page keeps this one signed in', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    await startPage();
    for (let minute = 1; minute <= 30; minute += 1) {
      vi.setSystemTime(T0 + minute * 60000);
      localStorage.setItem(LAST_ACTIVE_KEY, String(Date.now()));
      vi.advanceTimersByTime(15000);
    }
    expect(currentScreen()).toBe('desk');
    expect(logoutCalls).toBe(0);
  });

  it('checks at once when the page becomes visible again', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    await startPage();
    vi.setSystemTime(T0 + 900000);
    window.dispatchEvent(new Event('visibilitychange'));
    expect(getSession()).toBeNull();
    expect(logoutCalls).toBe(1);
  });

  it('a stale last-activity time at boot signs out with the message', async () => {
    localStorage.setItem(SESSION_KEY, storedRecord());
    localStorage.setItem(LAST_ACTIVE_KEY, String(T0 - 900000));
    await startPage();
    expect(getSession()).toBeNull();
    releaseLogout();
    await vi.waitFor(() => expect(errorText()).toBe(INACTIVITY_MESSAGE));
  });

  it('never signs out while the last-activity key is absent', () => {
    setSession({ access_token: 'A', refresh_token: 'R', expires_in: 3600, user: verifiedUser });
    localStorage.removeItem(LAST_ACTIVE_KEY);
    vi.setSystemTime(T0 + 10 * 900000);
    checkInactivity();
    expect(getSession()).not.toBeNull();
  });
});

describe('announce', () => {
  it('empties the live region, then speaks 30 ms later, also the same text twice', () => {
    const live = $('#live');
    announce('Desktop ready');
    expect(live.textContent).toBe('');
    vi.advanceTimersByTime(29);
    expect(live.textContent).toBe('');
    vi.advanceTimersByTime(1);
    expect(live.textContent).toBe('Desktop ready');
    announce('Desktop ready');
    expect(live.textContent).toBe('');
    vi.advanceTimersByTime(30);
    expect(live.textContent).toBe('Desktop ready');
  });

  it('does nothing without a live region', () => {
    $('#live').remove();
    expect(() => announce('x')).not.toThrow();
    vi.advanceTimersByTime(30);
  });
});

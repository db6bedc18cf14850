import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  LAST_ACTIVE_KEY,
  MESSAGE_KEY,
  SESSION_KEY,
  getSession,
  isVerified,
  loadSession,
  notifySessionChange,
  onSessionChange,
  parseStoredSession,
  resetSessionForTests,
  sessionRecord,
  setSession,
  signOut,
  signedInCookie,
} from '../../src/session.js';
import { AUTH_URL } from '../../src/config.js';

const user = { email: 'ana@velmora.test', email_confirmed_at: '2026-01-01T00:00:00Z' };

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  resetSessionForTests();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('sessionRecord', () => {
  const now = Date.UTC(2026, 0, 1, 12, 0, 0, 750);
  const nowS = Math.floor(now / 1000);

  it.each([
    ['expires_at kept as given', { expires_at: 1234, expires_in: 99 }, 1234],
    ['expires_in counted from now in whole seconds', { expires_in: 120 }, nowS + 120],
    ['an hour when neither is given', {}, nowS + 3600],
    ['expires_at of 0 is a given value', { expires_at: 0 }, 0],
  ])('%s', (_name, extra, expected) => {
    const record = sessionRecord({ access_token: 'a', refresh_token: 'r', user, ...extra }, now);
    expect(record).toEqual({ access_token: 'a', refresh_token: 'r', expires_at: expected, user });
  });

  it('copies only the four fields', () => {
    const record = sessionRecord({
      access_token: 'a',
      refresh_token: 'r',
      expires_at: 5,
      user,
      token_type: 'bearer',
    });
    expect(Object.keys(record).sort()).toEqual(['access_token', 'expires_at', 'refresh_token', 'user']);
  });
});

describe('setSession', () => {
  it('stores the record as JSON and makes it current, with expires_in from the current time', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-01T10:00:00.900Z'));
    setSession({ access_token: 'tok', refresh_token: 'ref', expires_in: 120, user });
    const expected = {
      access_token: 'tok',
      refresh_token: 'ref',
      expires_at: Date.UTC(2026, 2, 1, 10, 0, 0) / 1000 + 120,
      user,
    };
    expect(getSession()).toEqual(expected);
    expect(JSON.parse(localStorage.getItem(SESSION_KEY))).toEqual(expected);
  });

  it('with null clears memory and storage and notifies nobody', () => {
    const listener = vi.fn();
    onSessionChange(listener);
    setSession({ access_token: 'tok', refresh_token: 'ref', expires_at: 10, user });
    setSession(null);
    expect(getSession()).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('loadSession', () => {
  it.each([
    ['a missing key', null],
    ['"null"', 'null'],
    ['"{}"', '{}'],
    ['text that is not JSON', '{"access_token":'],
    ['an empty access token', '{"access_token":""}'],
    ['an access token that is not text', '{"access_token":42}'],
    ['an array', '[{"access_token":"x"}]'],
    ['a JSON string', '"access_token"'],
  ])('gives null for %s and leaves the stored value alone', (_name, stored) => {
    if (stored !== null) localStorage.setItem(SESSION_KEY, stored);
    expect(loadSession()).toBeNull();
    expect(getSession()).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBe(stored);
  });

  it('takes a stored object with an access token unchanged', () => {
    const stored = { access_token: 'tok', odd: [1, 2], user: null };
    localStorage.setItem(SESSION_KEY, JSON.stringify(stored));
    expect(loadSession()).toEqual(stored);
    expect(getSession()).toEqual(stored);
  });

  it('parseStoredSession matches loadSession for undefined input', () => {
    expect(parseStoredSession(undefined)).toBeNull();
  });
});

describe('isVerified', () => {
  it.each([
    ['no user', undefined, false],
    ['null user', null, false],
    ['email_confirmed_at set', { email_confirmed_at: '2026-01-01' }, true],
    ['confirmed_at set', { confirmed_at: '2026-01-01' }, true],
    [
      'both empty, provider email',
      { email_confirmed_at: '', confirmed_at: '', email: 'a@b', app_metadata: { provider: 'email' } },
      false,
    ],
    [
      'both empty, provider google with email',
      { email_confirmed_at: '', confirmed_at: '', email: 'a@b', app_metadata: { provider: 'google' } },
      true,
    ],
    ['provider google without email', { email: '', app_metadata: { provider: 'google' } }, false],
    ['provider google, email missing', { app_metadata: { provider: 'google' } }, false],
    ['nulls everywhere', { email_confirmed_at: null, confirmed_at: null, app_metadata: null }, false],
    ['empty object', {}, false],
  ])('%s', (_name, value, expected) => {
    expect(isVerified(value)).toBe(expected);
  });
});

describe('signedInCookie', () => {
  it.each([
    [
      'the suite domain itself',
      'velmora.app',
      true,
      'vl_signed_in=1; Domain=.velmora.app; Path=/; Max-Age=2592000; Secure; SameSite=Lax',
    ],
    [
      'a suite subdomain',
      'desk.velmora.app',
      true,
      'vl_signed_in=1; Domain=.velmora.app; Path=/; Max-Age=2592000; Secure; SameSite=Lax',
    ],
    [
      'cleared on a suite host',
      'desk.velmora.app',
      false,
      'vl_signed_in=; Domain=.velmora.app; Path=/; Max-Age=0; Secure; SameSite=Lax',
    ],
    ['another host', 'example.com', true, null],
    ['a host that merely contains the domain', 'velmora.app.evil.example', true, null],
  ])('%s', (_name, host, signedIn, expected) => {
    expect(signedInCookie(host, signedIn, 'velmora.app')).toBe(expected);
  });
});

describe('cookie writes follow the page host', () => {
  function cookieWrites() {
    const writes = [];
    vi.spyOn(document, 'cookie', 'set').mockImplementation((value) => writes.push(value));
    return { writes };
  }

  it('writes and clears the cookie on a suite host', () => {
    window.happyDOM.setURL('http://127.0.0.1:8787/desktop/');
    const { writes } = cookieWrites();
    setSession({ access_token: 't', refresh_token: 'r', expires_at: 1, user });
    setSession(null);
    expect(writes).toEqual([
      'vl_signed_in=1; Domain=.127.0.0.1; Path=/; Max-Age=2592000; Secure; SameSite=Lax',
      'vl_signed_in=; Domain=.127.0.0.1; Path=/; Max-Age=0; Secure; SameSite=Lax',
    ]);
    vi.restoreAllMocks();
  });

  it('never touches the cookie elsewhere', () => {
    window.happyDOM.setURL('http://elsewhere.example/desktop/');
    const { writes } = cookieWrites();
    setSession({ access_token: 't', refresh_token: 'r', expires_at: 1, user });
    setSession(null);
    expect(writes).toEqual([]);
    vi.restoreAllMocks();
    window.happyDOM.setURL('http://127.0.0.1:8787/desktop/');
  });
});

describe('listeners', () => {
  it('are called in insertion order with the current record', () => {
    const calls = [];
    onSessionChange((s) => calls.push(['first', s?.access_token ?? null]));
    onSessionChange((s) => calls.push(['second', s?.access_token ?? null]));
    setSession({ access_token: 'tok', refresh_token: 'r', expires_at: 1, user });
    notifySessionChange();
    expect(calls).toEqual([
      ['first', 'tok'],
      ['second', 'tok'],
    ]);
  });
});

describe('signOut', () => {
  it('clears the session, revokes it, stores the message before notifying', async () => {
    const fetchMock = vi.fn(async () => new Response(null, { status: 204 }));
    vi.stubGlobal('fetch', fetchMock);
    setSession({ access_token: 'tok-1', refresh_token: 'r', expires_at: 1, user });
    localStorage.setItem(LAST_ACTIVE_KEY, '123');
    const seen = [];
    onSessionChange((s) => seen.push({ session: s, message: sessionStorage.getItem(MESSAGE_KEY) }));
    const done = signOut('Bye.');
    // Cleared at once, before the logout call returns.
    expect(getSession()).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toBeNull();
    expect(sessionStorage.getItem(MESSAGE_KEY)).toBeNull();
    await done;
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${AUTH_URL}/auth/v1/logout?scope=local`);
    expect(init.method).toBe('POST');
    expect(init.headers.Authorization).toBe('Bearer tok-1');
    expect(init.body).toBeUndefined();
    expect(seen).toEqual([{ session: null, message: 'Bye.' }]);
  });

  it('finishes even when the logout call fails, and makes no call when signed out', async () => {
    const fetchMock = vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    });
    vi.stubGlobal('fetch', fetchMock);
    setSession({ access_token: 'tok', refresh_token: 'r', expires_at: 1, user });
    await expect(signOut()).resolves.toBeUndefined();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem(MESSAGE_KEY)).toBeNull();
    await signOut('Again');
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem(MESSAGE_KEY)).toBe('Again');
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DESKTOP_REDIRECT,
  PKCE_KEY,
  authFetch,
  authorizeUrl,
  base64url,
  finishAuthCallback,
  getAccessToken,
  makeVerifier,
  pkceChallenge,
  redirectTarget,
  resetAuthForTests,
  signInWithPassword,
  startGoogleSignIn,
} from '../../src/auth.js';
import { errorMessage } from '../../src/auth_http.js';
import {
  LAST_ACTIVE_KEY,
  MESSAGE_KEY,
  SESSION_KEY,
  getSession,
  loadSession,
  onSessionChange,
  resetSessionForTests,
  setSession,
} from '../../src/session.js';
import { resetActivityForTests } from '../../src/activity.js';
import { AUTH_ANON_KEY, AUTH_URL } from '../../src/config.js';

const verifiedUser = { email: 'ana@velmora.test', email_confirmed_at: '2026-01-01T00:00:00Z' };
const pendingUser = { email: 'pending@velmora.test', email_confirmed_at: null, confirmed_at: null };
const PAGE = 'http://127.0.0.1:8787/desktop/';

function json(body, status = 200) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

// A fetch stand-in that answers by path and keeps every call.
function fakeAuthService(routes) {
  const calls = [];
  const fetchMock = vi.fn(async (url, init = {}) => {
    const u = new URL(url);
    const key = `${init.method ?? 'GET'} ${u.pathname}${u.search}`;
    calls.push({ key, init, body: init.body ? JSON.parse(init.body) : undefined });
    const handler = routes[key];
    if (!handler) return json({ msg: `no route ${key}` }, 404);
    return handler(init);
  });
  vi.stubGlobal('fetch', fetchMock);
  return calls;
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  resetSessionForTests();
  resetActivityForTests();
  resetAuthForTests();
  window.happyDOM.setURL(PAGE);
  delete window.__VL_DESKTOP_APP;
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('PKCE', () => {
  it('base64url turns bytes into the URL-safe alphabet without padding', () => {
    expect(base64url(new Uint8Array([0xfb, 0xff, 0xfe]))).toBe('-__-');
    expect(base64url(new Uint8Array([1]))).toBe('AQ');
  });

  it('makes 64-character verifiers from the URL-safe alphabet, different each time', () => {
    const seen = new Set();
    for (let i = 0; i < 50; i += 1) {
      const verifier = makeVerifier();
      expect(verifier).toMatch(/^[A-Za-z0-9_-]{64}$/);
      seen.add(verifier);
    }
    expect(seen.size).toBe(50);
  });

  it('computes the S256 challenge of the published example', async () => {
    // The verifier and challenge of the PKCE standard's worked example.
    const challenge = await pkceChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk');
    expect(challenge).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });

  it('gives 43-character challenges for fresh verifiers', async () => {
    expect(await pkceChallenge(makeVerifier())).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });
});

describe('redirectTarget and the authorize address', () => {
  it('is the page address without query or fragment in a browser', () => {
    window.happyDOM.setURL(`${PAGE}?x=1#frag`);
    expect(redirectTarget()).toBe(PAGE);
  });

  it.each([
    [true, DESKTOP_REDIRECT],
    [1, DESKTOP_REDIRECT],
    [false, PAGE],
    [0, PAGE],
  ])('with the desktop flag %s gives %s', (flag, expected) => {
    window.__VL_DESKTOP_APP = flag;
    expect(redirectTarget()).toBe(expected);
  });

  it('percent-encodes the desktop redirect', () => {
    expect(authorizeUrl(DESKTOP_REDIRECT, 'CH')).toBe(
      `${AUTH_URL}/auth/v1/authorize?provider=google&redirect_to=velmoradesktop%3A%2F%2Fauth-callback` +
        '&code_challenge=CH&code_challenge_method=s256',
    );
  });

  it('startGoogleSignIn stores the verifier and navigates to a challenge that matches it', async () => {
    window.__VL_DESKTOP_APP = true;
    const assign = vi.spyOn(window.location, 'assign').mockImplementation(() => {});
    localStorage.setItem(PKCE_KEY, 'old');
    await startGoogleSignIn();
    const verifier = localStorage.getItem(PKCE_KEY);
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{64}$/);
    expect(assign).toHaveBeenCalledTimes(1);
    const target = new URL(assign.mock.calls[0][0]);
    expect(target.origin + target.pathname).toBe(`${AUTH_URL}/auth/v1/authorize`);
    expect(target.searchParams.get('provider')).toBe('google');
    expect(target.searchParams.get('redirect_to')).toBe(DESKTOP_REDIRECT);
    expect(target.searchParams.get('code_challenge')).toBe(await pkceChallenge(verifier));
    expect(target.searchParams.get('code_challenge_method')).toBe('s256');
  });
});

describe('authFetch', () => {
  it('sends the key and content type, with the caller headers on top', async () => {
    const calls = fakeAuthService({ 'GET /auth/v1/user': () => json({ id: 'u' }) });
    const body = await authFetch('/auth/v1/user', {
      headers: { Authorization: 'Bearer t', 'Content-Type': 'x/y' },
    });
    expect(body).toEqual({ id: 'u' });
    expect(calls[0].init.headers).toEqual({
      apikey: AUTH_ANON_KEY,
      'Content-Type': 'x/y',
      Authorization: 'Bearer t',
    });
  });

  it.each([
    ['error_description first', { error_description: 'A', msg: 'B', message: 'C' }, 'A'],
    ['then msg', { msg: 'B', message: 'C' }, 'B'],
    ['then message', { message: 'C' }, 'C'],
    ['an empty text counts as present', { error_description: '', msg: 'B' }, ''],
    ['no field', { error: 'invalid_grant' }, 'Something went wrong.'],
  ])('error message: %s', async (_name, body, expected) => {
    fakeAuthService({ 'POST /auth/v1/token?grant_type=password': () => json(body, 400) });
    const failure = authFetch('/auth/v1/token?grant_type=password', { method: 'POST', body: '{}' });
    await expect(failure).rejects.toMatchObject({ message: expected, status: 400 });
  });

  it.each([
    ['a body that is not JSON', () => new Response('<h1>502 Bad Gateway</h1>', { status: 502 })],
    ['an empty body', () => new Response(null, { status: 500 })],
    ['a JSON null', () => new Response('null', { status: 500 })],
  ])('%s gives "Something went wrong."', async (_name, answer) => {
    fakeAuthService({ 'GET /auth/v1/user': answer });
    await expect(authFetch('/auth/v1/user')).rejects.toThrow('Something went wrong.');
  });

  it('a success whose body is not JSON gives an empty object', async () => {
    fakeAuthService({ 'GET /auth/v1/user': () => new Response('ok', { status: 200 }) });
    await expect(authFetch('/auth/v1/user')).resolves.toEqual({});
  });

  it('lets a network failure through unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(failure)),
    );
    await expect(authFetch('/auth/v1/user')).rejects.toBe(failure);
  });

  it('errorMessage ignores bodies that are not objects', () => {
    expect(errorMessage('text')).toBe('Something went wrong.');
  });
});

describe('signInWithPassword', () => {
  it('stores a verified session, records activity and notifies', async () => {
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=password': () =>
        json({ access_token: 'A', refresh_token: 'R', expires_in: 3600, user: verifiedUser }),
    });
    const listener = vi.fn();
    onSessionChange(listener);
    await signInWithPassword('ana@velmora.test', '  spaced  ');
    expect(calls[0].body).toEqual({ email: 'ana@velmora.test', password: '  spaced  ' });
    expect(getSession().access_token).toBe('A');
    expect(localStorage.getItem(LAST_ACTIVE_KEY)).toMatch(/^\d+$/);
    expect(listener).toHaveBeenCalledWith(getSession());
  });

  it('revokes the tokens of an unverified account and stores nothing', async () => {
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=password': () =>
        json({ access_token: 'P', refresh_token: 'R', expires_in: 3600, user: pendingUser }),
      'POST /auth/v1/logout?scope=local': () => new Response(null, { status: 204 }),
    });
    await expect(signInWithPassword('pending@velmora.test', 'x')).rejects.toThrow(
      'Please confirm your email first. Check your inbox for the Velmora link.',
    );
    expect(calls.map((c) => c.key)).toEqual([
      'POST /auth/v1/token?grant_type=password',
      'POST /auth/v1/logout?scope=local',
    ]);
    expect(calls[1].init.headers).toEqual({ apikey: AUTH_ANON_KEY, Authorization: 'Bearer P' });
    expect(getSession()).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });
});

describe('finishAuthCallback', () => {
  const tokenAnswer = () =>
    json({ access_token: 'G', refresh_token: 'R', expires_in: 3600, user: verifiedUser });

  it('does nothing on a plain address', async () => {
    const calls = fakeAuthService({});
    await finishAuthCallback();
    expect(calls).toEqual([]);
    expect(location.href).toBe(PAGE);
  });

  it('exchanges a code with the stored verifier after cleaning the address', async () => {
    window.happyDOM.setURL(`${PAGE}?code=abc&state=1#x`);
    localStorage.setItem(PKCE_KEY, 'verifier-1');
    let addressAtExchange = null;
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=pkce': () => {
        addressAtExchange = location.href;
        return tokenAnswer();
      },
    });
    await finishAuthCallback();
    expect(addressAtExchange).toBe(PAGE);
    expect(calls[0].body).toEqual({ auth_code: 'abc', code_verifier: 'verifier-1' });
    expect(localStorage.getItem(PKCE_KEY)).toBeNull();
    expect(getSession().access_token).toBe('G');
  });

  it('fails with error_description, cleans the address and keeps the verifier', async () => {
    window.happyDOM.setURL(`${PAGE}?error=access_denied&error_description=The+user+declined`);
    localStorage.setItem(PKCE_KEY, 'kept');
    const calls = fakeAuthService({});
    await expect(finishAuthCallback()).rejects.toThrow('The user declined');
    expect(location.href).toBe(PAGE);
    expect(localStorage.getItem(PKCE_KEY)).toBe('kept');
    expect(calls).toEqual([]);
  });

  it('fails when the verifier is gone', async () => {
    window.happyDOM.setURL(`${PAGE}?code=abc`);
    const calls = fakeAuthService({});
    await expect(finishAuthCallback()).rejects.toThrow('Google sign-in expired. Please try again.');
    expect(location.href).toBe(PAGE);
    expect(calls).toEqual([]);
  });

  it('removes the verifier even when the exchange fails', async () => {
    window.happyDOM.setURL(`${PAGE}?code=used`);
    localStorage.setItem(PKCE_KEY, 'v');
    fakeAuthService({
      'POST /auth/v1/token?grant_type=pkce': () => json({ error_description: 'invalid flow state' }, 400),
    });
    await expect(finishAuthCallback()).rejects.toThrow('invalid flow state');
    expect(localStorage.getItem(PKCE_KEY)).toBeNull();
  });

  it('revokes an unverified account from the code exchange', async () => {
    window.happyDOM.setURL(`${PAGE}?code=abc`);
    localStorage.setItem(PKCE_KEY, 'v');
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=pkce': () =>
        json({ access_token: 'U', refresh_token: 'R', expires_in: 10, user: pendingUser }),
      'POST /auth/v1/logout?scope=local': () => new Response(null, { status: 204 }),
    });
    await expect(finishAuthCallback()).rejects.toThrow("That account isn't verified yet.");
    expect(calls[1].key).toBe('POST /auth/v1/logout?scope=local');
    expect(getSession()).toBeNull();
  });

  it('takes implicit tokens from the fragment, an hour when expires_in is absent', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-05T05:05:05.500Z'));
    window.happyDOM.setURL(`${PAGE}?keep=1#access_token=IA&refresh_token=IR&token_type=bearer`);
    const calls = fakeAuthService({ 'GET /auth/v1/user': () => json(verifiedUser) });
    await finishAuthCallback();
    expect(location.href).toBe(`${PAGE}?keep=1`);
    expect(calls[0].init.headers.Authorization).toBe('Bearer IA');
    expect(getSession()).toEqual({
      access_token: 'IA',
      refresh_token: 'IR',
      expires_at: Date.UTC(2026, 4, 5, 5, 5, 5) / 1000 + 3600,
      user: verifiedUser,
    });
  });

  it.each([['#access_token=only'], ['#refresh_token=only']])('leaves a fragment %s alone', async (hash) => {
    window.happyDOM.setURL(PAGE + hash);
    const calls = fakeAuthService({});
    await finishAuthCallback();
    expect(location.href).toBe(PAGE + hash);
    expect(calls).toEqual([]);
    expect(getSession()).toBeNull();
  });
});

describe('getAccessToken', () => {
  const nowS = 1_800_000_000;

  function signedIn(expiresAt, refreshToken = 'R0') {
    setSession({
      access_token: 'A0',
      refresh_token: refreshToken,
      expires_at: expiresAt,
      user: verifiedUser,
    });
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(nowS * 1000);
  });

  it('fails with "signed out" without a session', async () => {
    await expect(getAccessToken()).rejects.toThrow('signed out');
  });

  it.each([
    ['61 s left uses the stored token', 61, 0],
    ['60 s left refreshes', 60, 1],
    ['expired refreshes', -5, 1],
  ])('%s', async (_name, left, refreshes) => {
    signedIn(nowS + left);
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=refresh_token': () =>
        json({ access_token: 'A1', refresh_token: 'R1', expires_in: 3600, user: verifiedUser }),
    });
    const token = await getAccessToken();
    expect(calls.length).toBe(refreshes);
    expect(token).toBe(refreshes ? 'A1' : 'A0');
  });

  it.each([
    // 60.001 s left: the fraction of the current second keeps the stored token.
    ['60.001 s left', 999, 0],
    ['exactly 60 s left', 1000, 1],
  ])('counts fractions of the current second: %s', async (_name, msPastSecond, refreshes) => {
    signedIn(nowS + 61);
    vi.setSystemTime(nowS * 1000 + msPastSecond);
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=refresh_token': () =>
        json({ access_token: 'A1', refresh_token: 'R1', expires_in: 3600, user: verifiedUser }),
    });
    await getAccessToken();
    expect(calls.length).toBe(refreshes);
  });

  it('shares one refresh among concurrent callers, stores it quietly, and starts anew later', async () => {
    signedIn(nowS - 1);
    let release;
    const gate = new Promise((resolve) => (release = resolve));
    let n = 0;
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=refresh_token': async () => {
        n += 1;
        await gate;
        return json({
          access_token: `A${n}`,
          refresh_token: `R${n}`,
          expires_at: nowS + 30,
          user: verifiedUser,
        });
      },
    });
    const listener = vi.fn();
    onSessionChange(listener);
    const tokens = Promise.all(Array.from({ length: 5 }, () => getAccessToken()));
    release();
    expect(await tokens).toEqual(['A1', 'A1', 'A1', 'A1', 'A1']);
    expect(calls.length).toBe(1);
    expect(calls[0].body).toEqual({ refresh_token: 'R0' });
    expect(getSession().refresh_token).toBe('R1');
    expect(listener).not.toHaveBeenCalled();
    // The new token has only 30 s left, so the next call refreshes again with the rotated token.
    expect(await getAccessToken()).toBe('A2');
    expect(calls.length).toBe(2);
    expect(calls[1].body).toEqual({ refresh_token: 'R1' });
  });

  it('a sign-out while the refresh is out stands: the answer is not stored and callers are refused', async () => {
    signedIn(nowS - 1);
    let release;
    const gate = new Promise((resolve) => (release = resolve));
    fakeAuthService({
      'POST /auth/v1/token?grant_type=refresh_token': async () => {
        await gate;
        return json({ access_token: 'A1', refresh_token: 'R1', expires_in: 3600, user: verifiedUser });
      },
      'POST /auth/v1/logout?scope=local': () => new Response(null, { status: 204 }),
    });
    const pending = getAccessToken();
    // Another tab signed out: the storage copy is gone and this page has loaded that.
    localStorage.removeItem(SESSION_KEY);
    loadSession();
    release();
    await expect(pending).rejects.toThrow('signed out');
    expect(getSession()).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(sessionStorage.getItem(MESSAGE_KEY)).toBeNull();
  });

  // A refresh that never reached the auth service, or that it could not answer, says nothing about
  // the session: it stays stored, nobody is told, the callers hear that the service cannot be reached,
  // and the next request refreshes again (and then succeeds).
  it.each([
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a 500', () => json({ msg: 'Internal error' }, 500)],
    ['a 503 whose body is not JSON', () => new Response('<h1>Service Unavailable</h1>', { status: 503 })],
    ['a rate limit (429)', () => json({ msg: 'Too many requests' }, 429)],
  ])('a refresh met by %s keeps the session and refreshes again next time', async (_name, firstAnswer) => {
    signedIn(nowS - 1);
    let answers = 0;
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=refresh_token': () => {
        answers += 1;
        if (answers === 1) return firstAnswer();
        return json({ access_token: 'A1', refresh_token: 'R1', expires_in: 3600, user: verifiedUser });
      },
    });
    const listener = vi.fn();
    onSessionChange(listener);
    const stored = localStorage.getItem(SESSION_KEY);
    const results = await Promise.allSettled([getAccessToken(), getAccessToken()]);
    expect(results.map((r) => [r.status, r.reason?.status])).toEqual([
      ['rejected', 0],
      ['rejected', 0],
    ]);
    expect(results[0].reason.message).not.toMatch(/Internal|Too many|Failed/);
    expect(getSession()?.access_token).toBe('A0');
    expect(localStorage.getItem(SESSION_KEY)).toBe(stored);
    expect(sessionStorage.getItem(MESSAGE_KEY)).toBeNull();
    expect(listener).not.toHaveBeenCalled();
    expect(await getAccessToken()).toBe('A1');
    expect(calls.map((c) => c.key)).toEqual(Array(2).fill('POST /auth/v1/token?grant_type=refresh_token'));
    expect(getSession().refresh_token).toBe('R1');
  });

  it.each([
    [400, 'Invalid Refresh Token: Refresh Token Not Found'],
    [401, 'Invalid API key'],
  ])('a refresh refused with %i signs out', async (status, text) => {
    signedIn(nowS - 1);
    fakeAuthService({
      'POST /auth/v1/token?grant_type=refresh_token': () => json({ error_description: text }, status),
      'POST /auth/v1/logout?scope=local': () => new Response(null, { status: 204 }),
    });
    await expect(getAccessToken()).rejects.toMatchObject({ status });
    expect(getSession()).toBeNull();
    expect(sessionStorage.getItem(MESSAGE_KEY)).toBe('Your session ended. Please sign in again.');
  });

  it('a failed refresh signs out once with its message and rejects every caller', async () => {
    signedIn(nowS - 1);
    const calls = fakeAuthService({
      'POST /auth/v1/token?grant_type=refresh_token': () =>
        json({ error: 'invalid_grant', error_description: 'Invalid Refresh Token: Already Used' }, 400),
      'POST /auth/v1/logout?scope=local': () => new Response(null, { status: 204 }),
    });
    const listener = vi.fn();
    onSessionChange(listener);
    const results = await Promise.allSettled(Array.from({ length: 3 }, () => getAccessToken()));
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected', 'rejected']);
    expect(results[0].reason.message).toBe('Invalid Refresh Token: Already Used');
    expect(calls.map((c) => c.key)).toEqual([
      'POST /auth/v1/token?grant_type=refresh_token',
      'POST /auth/v1/logout?scope=local',
    ]);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(getSession()).toBeNull();
    expect(sessionStorage.getItem(MESSAGE_KEY)).toBe('Your session ended. Please sign in again.');
    await expect(getAccessToken()).rejects.toThrow('signed out');
  });
});

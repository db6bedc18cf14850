// The token provider against devsuite: one shared refresh for concurrent callers, the 60 s margin, and
// the sign-out when a refresh fails. The page's modules are reached through the module page (the same
// sources as the product, on the site's origin).
import { beforeEach, describe, expect, it } from 'vitest';
import { useBrowserSuite } from '../support/suite.js';
import {
  authCall,
  authCounters,
  openModulePage,
  passwordGrant,
  recordFor,
  refreshGrant,
  routeModulePage,
  writeSiteStorage,
} from '../support/auth.js';

// Each test gets a fresh browser profile, so no storage or cookie carries over; no page may throw.
// No reuse interval: a refresh token spent elsewhere is refused at once (two tabs sharing a token
// within the interval have a file of their own, session_refresh_tabs.test.js).
const env = useBrowserSuite({
  devsuite: { env: { VL_DEVSUITE_REFRESH_REUSE: '0' } },
  browserEachTest: true,
  failOnPageErrors: true,
});
let page;

beforeEach(async () => {
  await routeModulePage(env.context);
  page = await env.newPage();
});

// Opens the module page signed in with `record`, lets the desktop finish its own first requests (they
// use the token too), then gives the session `left` seconds of token life, as the page's clock reads
// it, and marks the desktop so a rebuild would show.
async function openSignedIn(record, left) {
  await writeSiteStorage(page, {
    'vl-dash-session': JSON.stringify(record),
    'vl-desktop-last-active': String(Date.now()),
  });
  await openModulePage(page);
  await page.locator('main.desk#desk').waitFor();
  await page.waitForLoadState('networkidle');
  await page.evaluate((seconds) => {
    const stored = JSON.parse(localStorage.getItem('vl-dash-session'));
    stored.expires_at = Math.floor(Date.now() / 1000) + seconds;
    localStorage.setItem('vl-dash-session', JSON.stringify(stored));
    window.vl.session.loadSession();
    document.getElementById('desk').setAttribute('data-first', 'yes');
  }, left);
}

const refreshes = async () => (await authCounters()).refresh_grants;

describe('getAccessToken', () => {
  it('five requests made together with an expired token cause exactly one refresh call', async () => {
    const tokens = await passwordGrant();
    await openSignedIn(recordFor(tokens), -5);
    const before = await refreshes();
    const refreshed = [];
    page.on('response', async (response) => {
      if (response.url().includes('grant_type=refresh_token'))
        refreshed.push((await response.json()).access_token);
    });
    const results = await page.evaluate(() =>
      Promise.all(Array.from({ length: 5 }, () => window.vl.auth.getAccessToken())),
    );
    expect((await refreshes()) - before).toBe(1);
    expect(new Set(results).size).toBe(1);
    // Every caller gets the token of that one refresh. (Its text can equal the old token's when both
    // were issued within the same second for the same session.)
    await expect.poll(() => refreshed.length).toBe(1);
    expect(results[0]).toBe(refreshed[0]);
    expect((await authCall('/auth/v1/user', { token: results[0] })).status).toBe(200);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vl-dash-session')));
    expect(stored.access_token).toBe(results[0]);
    expect(stored.refresh_token).not.toBe(tokens.refresh_token);
    // A refresh does not rebuild the desktop.
    expect(await page.locator('main.desk[data-first="yes"]').count()).toBe(1);
    // The fresh token is used as it is from now on.
    await page.evaluate(() => window.vl.auth.getAccessToken());
    expect((await refreshes()) - before).toBe(1);
  });

  it('a refresh that fails signs out once with its message and fails every caller', async () => {
    const tokens = await passwordGrant();
    await openSignedIn(recordFor(tokens), -5);
    // Spend the refresh token elsewhere: reusing a spent one is refused.
    expect((await refreshGrant(tokens.refresh_token)).status).toBe(200);
    const before = await authCounters();
    const logouts = [];
    page.on('request', (request) => {
      if (request.url().includes('/auth/v1/logout')) logouts.push(request.method());
    });
    const outcomes = await page.evaluate(async () => {
      const settled = await Promise.allSettled(
        Array.from({ length: 3 }, () => window.vl.auth.getAccessToken()),
      );
      return settled.map((s) => s.status);
    });
    expect(outcomes).toEqual(['rejected', 'rejected', 'rejected']);
    const after = await authCounters();
    expect(after.refresh_grants - before.refresh_grants).toBe(1);
    // The session is signed out once; its logout call goes out (devsuite has already revoked it).
    expect(logouts).toEqual(['POST']);
    await expect
      .poll(() => page.locator('main.login .lerr').textContent())
      .toBe('Your session ended. Please sign in again.');
    expect(await page.evaluate(() => localStorage.getItem('vl-dash-session'))).toBeNull();
    const signedOut = await page.evaluate(() => window.vl.auth.getAccessToken().catch((e) => e.message));
    expect(signedOut).toBe('signed out');
  });

  it.each([
    ['61 s of token life left uses the stored token', 61, 0],
    ['60 s left refreshes', 60, 1],
  ])('%s', async (_name, left, expected) => {
    const now = Math.floor(Date.now() / 1000) * 1000;
    await env.context.clock.setFixedTime(now);
    const tokens = await passwordGrant();
    await openSignedIn(recordFor(tokens), left);
    const before = await refreshes();
    const token = await page.evaluate(() => window.vl.auth.getAccessToken());
    expect((await refreshes()) - before).toBe(expected);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vl-dash-session')));
    expect(stored.access_token).toBe(token);
    // A refresh rotates the refresh token; without one the stored record is the one we wrote.
    expect(stored.refresh_token === tokens.refresh_token).toBe(expected === 0);
  });
});

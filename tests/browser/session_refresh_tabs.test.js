// Two tabs of one browser (two pages of one Chromium context, sharing the session in localStorage)
// that refresh an expired session at the same moment. Both present the same refresh token; devsuite,
// like the real auth service, lets the later one have the session's current tokens within its reuse
// interval, and treats the same reuse outside it as a stolen token and ends the session.
import { beforeEach, describe, expect, it } from 'vitest';
import { useBrowserSuite } from '../support/suite.js';
import {
  authCall,
  authCounters,
  openModulePage,
  passwordGrant,
  recordFor,
  routeModulePage,
  writeSiteStorage,
} from '../support/auth.js';

const refreshPattern = /\/auth\/v1\/token\?grant_type=refresh_token/;

// Chromium with devsuite (`devsuite` as startDevsuite's options) for one describe block: each test gets
// a fresh browser profile, and no tab may throw.
function useTabsSuite(devsuite) {
  const env = useBrowserSuite({ devsuite, browserEachTest: true, failOnPageErrors: true });
  beforeEach(async () => {
    await routeModulePage(env.context);
  });
  return env;
}

// Opens two tabs signed in with one session, and lets each desktop finish its own first requests (they
// use the token too) before the test times the token.
async function openTwoTabs(env) {
  const tokens = await passwordGrant();
  const record = recordFor(tokens);
  const tabs = [];
  for (let i = 0; i < 2; i += 1) {
    const page = await env.newPage();
    if (i === 0) {
      await writeSiteStorage(page, {
        'vl-dash-session': JSON.stringify(record),
        'vl-desktop-last-active': String(Date.now()),
      });
    }
    await openModulePage(page);
    await page.locator('main.desk#desk').waitFor();
    await page.waitForLoadState('networkidle');
    tabs.push(page);
  }
  return { tokens, tabs };
}

// Lets the session's access token expire in both tabs, then has both ask for a token. Every refresh
// call is held until both tabs have sent theirs and then let through together, so that the second
// reaches devsuite with the token the first has just spent.
async function refreshTogether(env, tabs) {
  const stored = await tabs[0].evaluate(() => localStorage.getItem('vl-dash-session'));
  const expired = { ...JSON.parse(stored), expires_at: Math.floor(Date.now() / 1000) - 5 };
  for (const page of tabs) await page.evaluate((record) => window.vl.session.setSession(record), expired);
  const held = [];
  let releaseAll;
  const bothArrived = new Promise((resolve) => {
    releaseAll = resolve;
  });
  await env.context.route(refreshPattern, async (route) => {
    held.push(route);
    if (held.length === 2) releaseAll();
    await bothArrived;
    await route.continue();
  });
  const before = (await authCounters()).refresh_grants;
  const outcomes = await Promise.all(
    tabs.map((page) =>
      page.evaluate(() =>
        window.vl.auth.getAccessToken().then(
          (token) => ({ token }),
          (error) => ({ error: error.message }),
        ),
      ),
    ),
  );
  expect((await authCounters()).refresh_grants - before).toBe(2);
  return outcomes;
}

const userStatus = async (token) => (await authCall('/auth/v1/user', { token })).status;

describe('within the reuse interval (devsuite default, 10 s)', () => {
  const env = useTabsSuite(true);

  it('both tabs get working tokens and the session lives on', async () => {
    const { tokens, tabs } = await openTwoTabs(env);
    const outcomes = await refreshTogether(env, tabs);
    for (const outcome of outcomes) {
      expect(outcome.error).toBeUndefined();
      expect(await userStatus(outcome.token)).toBe(200);
    }
    // Both tabs hold the session's one current refresh token, and it still rotates.
    const stored = await Promise.all(
      tabs.map((page) => page.evaluate(() => JSON.parse(localStorage.getItem('vl-dash-session')))),
    );
    expect(stored[0].refresh_token).not.toBe(tokens.refresh_token);
    expect(stored[1].refresh_token).toBe(stored[0].refresh_token);
    const next = await authCall('/auth/v1/token?grant_type=refresh_token', {
      method: 'POST',
      body: { refresh_token: stored[0].refresh_token },
    });
    expect(next.status).toBe(200);
    for (const page of tabs) expect(await page.locator('main.desk#desk').count()).toBe(1);
  });
});

describe('outside the reuse interval (devsuite with an interval of 0 s)', () => {
  const env = useTabsSuite({ env: { VL_DEVSUITE_REFRESH_REUSE: '0' } });

  it('the second refresh is refused, the session ends, and the tabs are signed out', async () => {
    const { tabs } = await openTwoTabs(env);
    const statuses = [];
    env.context.on('response', (response) => {
      if (refreshPattern.test(response.url())) statuses.push(response.status());
    });
    const outcomes = await refreshTogether(env, tabs);
    // devsuite grants the first and refuses the second.
    await expect.poll(() => statuses.length).toBe(2);
    expect(statuses.sort()).toEqual([200, 400]);
    // Which tab hears of the refusal first decides whether the other still gets its token: a tab
    // signed out (through storage) before its own answer arrives drops that answer. Either way the
    // refused tab fails, and a token that did reach a tab was revoked with the whole session.
    expect(outcomes.filter((outcome) => outcome.error).length).toBeGreaterThanOrEqual(1);
    for (const { token } of outcomes.filter((outcome) => outcome.token)) {
      expect(await userStatus(token)).toBe(403);
    }
    // No answer wrote the session back: both tabs end signed out.
    for (const page of tabs) {
      await expect
        .poll(() => page.evaluate(() => localStorage.getItem('vl-dash-session')), { timeout: 15000 })
        .toBeNull();
      await page.locator('main.login#desk').waitFor();
    }
  });
});

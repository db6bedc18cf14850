// The session across time and tabs: sign-out after 15 minutes without activity (on a driven clock),
// activity and sign-out shared between pages of the origin, and a tampered stored session.
import { describe, expect, it } from 'vitest';
import { useBrowserSuite } from '../support/suite.js';
import { startUrl } from '../support/paths.js';
import { passwordGrant, recordFor, storeSession, writeSiteStorage } from '../support/auth.js';
import { chooseFromMenuBar } from './desktop_page.js';

const MINUTE = 60000;
const INACTIVITY_TEXT = 'You were signed out after 15 minutes of inactivity.';

// Each test gets a fresh browser profile, so no storage or cookie carries over; no page may throw.
const env = useBrowserSuite({ devsuite: true, browserEachTest: true, failOnPageErrors: true });
const newPage = () => env.newPage();

// Signs the origin in and opens the desktop page; the clock is installed first so that every timer of
// the page runs on it.
async function signedInPage(now) {
  const page = await newPage();
  await env.context.clock.install({ time: now });
  const tokens = await passwordGrant();
  await storeSession(page, tokens, { lastActive: now });
  await page.goto(startUrl);
  await page.locator('main.desk#desk').waitFor();
  return page;
}

describe('inactivity', () => {
  it('15 minutes without activity sign out within 15 s, with the message', async () => {
    const now = Date.now();
    const page = await signedInPage(now);
    // Stop the clock's real-time flow so that the steps below are exact: the last activity was at
    // `now`, and the page checks every 15 s from its load on.
    const paused = (await page.evaluate(() => Date.now())) + 1000;
    await env.context.clock.pauseAt(paused);
    await env.context.clock.runFor(now + 15 * MINUTE - 1 - paused);
    expect(await page.locator('main.desk#desk').count()).toBe(1);
    await env.context.clock.runFor(15000 + 1);
    await page.locator('main.login').waitFor();
    await expect.poll(() => page.locator('.lerr').textContent()).toBe(INACTIVITY_TEXT);
    expect(await page.evaluate(() => localStorage.getItem('vl-dash-session'))).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('vl-desktop-last-active'))).toBeNull();
  });

  it('a page that becomes visible again checks at once', async () => {
    const now = Date.now();
    const page = await signedInPage(now);
    // Move the clock without running the page's timers, then tell the page it is visible again.
    await env.context.clock.setSystemTime(now + 16 * MINUTE);
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange', { bubbles: true })));
    await expect.poll(() => page.locator('.lerr').textContent()).toBe(INACTIVITY_TEXT);
  });

  it('a stale activity time at load signs out with the message', async () => {
    const page = await newPage();
    const tokens = await passwordGrant();
    await storeSession(page, tokens, { lastActive: Date.now() - 16 * MINUTE });
    await page.goto(startUrl);
    await expect.poll(() => page.locator('.lerr').textContent()).toBe(INACTIVITY_TEXT);
  });

  it('activity keeps the page signed in well past 15 minutes', async () => {
    const page = await signedInPage(Date.now());
    for (let i = 0; i < 10; i += 1) {
      await page.mouse.move(100 + i * 10, 200);
      await env.context.clock.runFor(4 * MINUTE);
    }
    expect(await page.locator('main.desk#desk').count()).toBe(1);
  });
});

describe('several pages of the origin', () => {
  it('activity in one page keeps another page signed in', async () => {
    const now = Date.now();
    const active = await signedInPage(now);
    const idle = await newPage();
    await idle.goto(startUrl);
    await idle.locator('main.desk#desk').waitFor();
    for (let i = 0; i < 10; i += 1) {
      await active.keyboard.press('Shift');
      await env.context.clock.runFor(4 * MINUTE);
    }
    expect(await idle.locator('main.desk#desk').count()).toBe(1);
    expect(await active.locator('main.desk#desk').count()).toBe(1);
  });

  it('signing out in one page switches the other to sign-in without a message', async () => {
    const first = await newPage();
    const tokens = await passwordGrant();
    await storeSession(first, tokens);
    await first.goto(startUrl);
    await first.locator('main.desk#desk').waitFor();
    const second = await newPage();
    await second.goto(startUrl);
    await second.locator('main.desk#desk').waitFor();
    await chooseFromMenuBar(first, '.menubar .mb-user', 'Sign out');
    await second.locator('main.login#desk').waitFor();
    expect(await second.locator('.lerr').textContent()).toBe('');
    await first.locator('main.login#desk').waitFor();
  });

  it('signing in in one page switches the other to the desktop', async () => {
    const first = await newPage();
    await first.goto(startUrl);
    await first.locator('main.login').waitFor();
    const second = await newPage();
    await second.goto(startUrl);
    await second.locator('main.login').waitFor();
    const tokens = await passwordGrant();
    await first.evaluate(
      (record) => localStorage.setItem('vl-dash-session', record),
      JSON.stringify(recordFor(tokens)),
    );
    await second.locator('main.desk#desk').waitFor();
  });
});

describe('a tampered stored session', () => {
  const confirm = 'Please confirm your email first.';
  it.each([
    ['null', 'null', 'login', ''],
    ['an empty object', '{}', 'login', ''],
    ['text that is not JSON', '{"access_token": "abc', 'login', ''],
    ['a number', '42', 'login', ''],
    ['an array', '[1,2,3]', 'login', ''],
    ['a token of the wrong type', '{"access_token": {"x": 1}}', 'login', ''],
    // A record with a token but no verified user is signed out with the confirmation message.
    ['a user that is text', '{"access_token": "abc", "user": "admin"}', 'login', confirm],
    ['no user', '{"access_token": "abc"}', 'login', confirm],
    // Its expiry is no time, so the desktop's first request asks for a refresh, which it cannot have.
    [
      'a verified-looking user with odd fields',
      '{"access_token": "abc", "expires_at": "soon", "user": {"email": 5, "email_confirmed_at": true}}',
      'login',
      'Your session ended. Please sign in again.',
    ],
  ])('%s never crashes the boot', async (_name, stored, screen, message) => {
    const page = await newPage();
    await writeSiteStorage(page, { 'vl-dash-session': stored, 'vl-desktop-last-active': String(Date.now()) });
    await page.goto(startUrl);
    await page.locator(screen === 'desk' ? 'main.desk#desk' : 'main.login#desk').waitFor();
    if (message !== null) await expect.poll(() => page.locator('.lerr').textContent()).toBe(message);
  });
});

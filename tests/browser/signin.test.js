// Password sign-in on the real page against devsuite's auth service, in Chromium.
import { beforeEach, describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { startUrl } from '../support/paths.js';
import { useBrowserSuite } from '../support/suite.js';
import {
  authCall,
  demoAccount,
  passwordGrant,
  signInThroughForm,
  storeSession,
  unverifiedAccount,
  writeSiteStorage,
} from '../support/auth.js';
import { accountHeader, desktopReady, signOutFromMenu } from './desktop_page.js';

// Each test gets a fresh browser profile, so no storage or cookie carries over; no page may throw.
const env = useBrowserSuite({ devsuite: true, browserEachTest: true, failOnPageErrors: true });
let page;

beforeEach(async () => {
  page = await env.newPage();
});

const errorLine = () => page.locator('.lerr');

describe('password sign-in', () => {
  it('the demo account reaches the signed-in screen, and Sign out comes back without a message', async () => {
    await page.goto(startUrl);
    await signInThroughForm(page, demoAccount);
    await desktopReady(page);
    expect(await accountHeader(page)).toEqual({ name: 'Demo User', email: demoAccount.email });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vl-dash-session')));
    expect(stored.user.email).toBe(demoAccount.email);
    expect(stored.expires_at).toBeGreaterThan(Date.now() / 1000);
    expect(await page.evaluate(() => localStorage.getItem('vl-desktop-last-active'))).toMatch(/^\d+$/);

    await signOutFromMenu(page);
    expect(await errorLine().textContent()).toBe('');
    expect(await page.evaluate(() => localStorage.getItem('vl-dash-session'))).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('vl-desktop-last-active'))).toBeNull();
    // The old token no longer works at the auth service: the sign-out revoked it.
    const user = await authCall('/auth/v1/user', { token: stored.access_token });
    expect(user.status).toBeGreaterThanOrEqual(400);
  });

  it('trims spaces around the email', async () => {
    await page.goto(startUrl);
    const sent = [];
    page.on('request', (request) => {
      if (request.url().includes('grant_type=password')) sent.push(JSON.parse(request.postData()).email);
    });
    await signInThroughForm(page, { email: `  ${demoAccount.email}\t `, password: demoAccount.password });
    await page.locator('main.desk#desk').waitFor();
    expect(sent).toEqual([demoAccount.email]);
  });

  it.each([
    [
      'a wrong password',
      demoAccount.email,
      'not-the-password',
      "That email or password didn't match. Try again.",
    ],
    [
      'an unknown account',
      'nobody@velmora.test',
      'whatever-1',
      "That email or password didn't match. Try again.",
    ],
    [
      'an unverified account',
      unverifiedAccount.email,
      unverifiedAccount.password,
      // The service's words, then what to do about them.
      'Email not confirmed. Check your inbox for the confirmation email.',
    ],
    ['an empty password', demoAccount.email, '', 'Enter your email and password.'],
    ['an email of spaces', '   ', 'x', 'Enter your email and password.'],
    ['both empty', '', '', 'Enter your email and password.'],
  ])('%s shows its text and keeps the form usable', async (_name, email, password, text) => {
    await page.goto(startUrl);
    await signInThroughForm(page, { email, password });
    await expect.poll(() => errorLine().textContent()).toBe(text);
    expect(await page.locator('.lform button[type="submit"]').isEnabled()).toBe(true);
    expect(await page.locator('main.login#desk').count()).toBe(1);
    expect(await page.evaluate(() => localStorage.getItem('vl-dash-session'))).toBeNull();
  });

  it('a wrong password and then the right one signs in from the same form', async () => {
    await page.goto(startUrl);
    await signInThroughForm(page, { email: demoAccount.email, password: 'wrong-wrong' });
    await expect
      .poll(() => errorLine().textContent())
      .toBe("That email or password didn't match. Try again.");
    await page.locator('#lp').fill(demoAccount.password);
    await page.locator('#lp').press('Enter');
    await page.locator('main.desk#desk').waitFor();
  });
});

describe('outside text on screen', () => {
  const hostile = `<img src=x onerror="window.__pwned=1"><b>bold</b> & "q" 'a'`;

  it('an error_description in the address is shown as text', async () => {
    await page.goto(`${startUrl}?error_description=${encodeURIComponent(hostile)}`);
    await expect.poll(() => errorLine().textContent()).toBe(hostile);
    expect(await page.locator('.lerr img, .lerr b').count()).toBe(0);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
  });

  it('a hostile email in a stored session is shown as text on the desktop', async () => {
    const tokens = await passwordGrant();
    await storeSession(page, { ...tokens, user: { ...tokens.user, email: hostile, user_metadata: {} } });
    await page.goto(startUrl);
    await desktopReady(page);
    expect(await page.locator('.mb-user').getAttribute('aria-label')).toBe(`Account: ${hostile}`);
    expect(await accountHeader(page)).toEqual({ name: hostile, email: hostile });
    expect(await page.locator('.menubar img:not(.mb-logo img), .ctx img').count()).toBe(0);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
  });
});

describe('accessibility', () => {
  it('axe finds no violation on the sign-in screen, empty or with a message', async () => {
    await page.goto(startUrl);
    await page.locator('main.login').waitFor();
    expect(await axeViolations(page)).toEqual([]);
    await signInThroughForm(page, { email: '', password: '' });
    await expect.poll(() => errorLine().textContent()).toBe('Enter your email and password.');
    expect(await axeViolations(page)).toEqual([]);
  });

  it('the form works from the keyboard alone', async () => {
    await page.goto(startUrl);
    await page.locator('main.login').waitFor();
    await page.keyboard.type(demoAccount.email);
    await page.keyboard.press('Tab');
    await page.keyboard.type(demoAccount.password);
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Sign in');
    await page.keyboard.press('Enter');
    await page.locator('main.desk#desk').waitFor();
    expect(await axeViolations(page)).toEqual([]);
  });
});

describe('secrets', () => {
  it('no token or password reaches the console', async () => {
    const secrets = new Set([demoAccount.password, unverifiedAccount.password, 'typo-password-1']);
    page.on('response', async (response) => {
      if (!response.url().includes('/auth/v1/token')) return;
      try {
        const body = await response.json();
        if (body.access_token) secrets.add(body.access_token);
        if (body.refresh_token) secrets.add(body.refresh_token);
      } catch {
        // Not JSON: nothing to collect.
      }
    });
    await page.goto(startUrl);
    await signInThroughForm(page, { email: demoAccount.email, password: 'typo-password-1' });
    await expect.poll(() => errorLine().textContent()).not.toBe('');
    await signInThroughForm(page, unverifiedAccount);
    await expect.poll(() => errorLine().textContent()).toMatch(/^Email not confirmed\. Check your inbox/);
    await signInThroughForm(page, demoAccount);
    await page.locator('main.desk#desk').waitFor();
    // A reload keeps the session; then sign out.
    await page.reload();
    await desktopReady(page);
    await signOutFromMenu(page);
    expect(secrets.size).toBeGreaterThan(3);
    const printed = env.seen(page).allText();
    for (const secret of secrets) expect(printed.includes(secret), 'a secret in the console').toBe(false);
  });
});

describe('stored session', () => {
  it('an unverified stored session signs out with its message', async () => {
    const tokens = await passwordGrant();
    await storeSession(page, {
      ...tokens,
      user: { ...tokens.user, email_confirmed_at: null, confirmed_at: null },
    });
    await page.goto(startUrl);
    await expect.poll(() => errorLine().textContent()).toBe('Please confirm your email first.');
    expect(await page.evaluate(() => localStorage.getItem('vl-dash-session'))).toBeNull();
  });

  it('a cleared origin starts on the sign-in screen', async () => {
    await writeSiteStorage(page, { 'vl-dash-session': null });
    await page.goto(startUrl);
    await page.locator('main.login#desk').waitFor();
    expect(await errorLine().textContent()).toBe('');
  });
});

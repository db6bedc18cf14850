// Google sign-in with PKCE through devsuite's stand-in consent page, and the callback's failure texts.
import { beforeEach, describe, expect, it } from 'vitest';
import { useBrowserSuite } from '../support/suite.js';
import { startUrl } from '../support/paths.js';
import { createHash } from 'node:crypto';
import { authUrl, authCounters, demoAccount, siteOrigin, writeSiteStorage } from '../support/auth.js';

// Each test gets a fresh browser profile, so no storage or cookie carries over; no page may throw.
const env = useBrowserSuite({ devsuite: true, browserEachTest: true, failOnPageErrors: true });
let page;

beforeEach(async () => {
  page = await env.newPage();
});

const errorLine = () => page.locator('.lerr');
// The S256 challenge of a verifier, computed apart from the page.
const challengeOf = (text) => createHash('sha256').update(text, 'utf8').digest('base64url');
const verifier = () => page.evaluate(() => localStorage.getItem('vl-desktop-pkce'));

async function goToConsent() {
  await page.goto(startUrl);
  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await page.waitForURL((url) => url.href.startsWith(`${authUrl}/auth/v1/authorize`));
  return new URL(page.url());
}

describe('Google sign-in', () => {
  it('completes through the consent page and returns to a clean address on the desktop', async () => {
    const before = await authCounters();
    const authorize = await goToConsent();
    expect(authorize.searchParams.get('provider')).toBe('google');
    expect(authorize.searchParams.get('redirect_to')).toBe(startUrl);
    expect(authorize.searchParams.get('code_challenge')).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(authorize.searchParams.get('code_challenge_method')).toBe('s256');

    // The verifier lives on the page's origin, not the auth service's.
    await page.getByRole('button', { name: `Continue as ${demoAccount.email}` }).click();
    await page.locator('main.desk#desk').waitFor();
    expect(page.url()).toBe(startUrl);
    expect(await page.locator('.mb-user').getAttribute('aria-label')).toBe('Account: Demo User');
    expect(await verifier()).toBeNull();
    const after = await authCounters();
    expect(after.pkce_grants - before.pkce_grants).toBe(1);

    // A reload does not repeat the exchange: the address no longer has the code.
    await page.reload();
    await page.locator('main.desk#desk').waitFor();
    expect((await authCounters()).pkce_grants).toBe(after.pkce_grants);
  });

  it('declining shows the service text once and keeps the verifier', async () => {
    const authorize = await goToConsent();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.waitForURL((url) => url.href.startsWith(startUrl));
    await page.locator('main.login').waitFor();
    const text = await errorLine().textContent();
    expect(text.length).toBeGreaterThan(0);
    expect(page.url()).toBe(startUrl);
    // The verifier of this sign-in stays until the next Google sign-in replaces it.
    expect(challengeOf(await verifier())).toBe(authorize.searchParams.get('code_challenge'));
    await page.reload();
    await page.locator('main.login').waitFor();
    expect(await errorLine().textContent()).toBe('');
  });

  it.each([
    [
      'error_description',
      '?error=access_denied&error_description=Sign-in+was+cancelled',
      'Sign-in was cancelled',
    ],
    ['a code without a verifier', '?code=0f1e2d3c4b5a', 'Google sign-in expired. Please try again.'],
  ])('%s: the text shows once and the address loses its query', async (_name, query, text) => {
    await writeSiteStorage(page, { 'vl-desktop-pkce': null });
    const before = await authCounters();
    await page.goto(startUrl + query);
    await expect.poll(() => errorLine().textContent()).toBe(text);
    expect(page.url()).toBe(startUrl);
    expect((await authCounters()).pkce_grants).toBe(before.pkce_grants);
    // A later rebuild of the sign-in screen shows no message.
    await page.locator('#le').fill('someone@velmora.test');
    await page.reload();
    await page.locator('main.login').waitFor();
    expect(await errorLine().textContent()).toBe('');
  });

  it('a code the service refuses shows its text and removes the verifier', async () => {
    await writeSiteStorage(page, { 'vl-desktop-pkce': 'x'.repeat(64) });
    await page.goto(`${startUrl}?code=not-a-real-code`);
    await expect.poll(() => errorLine().textContent()).not.toBe('');
    expect(await errorLine().textContent()).not.toBe('Google sign-in expired. Please try again.');
    expect(await verifier()).toBeNull();
    expect(page.url()).toBe(startUrl);
  });

  it('inside the desktop host the redirect target is the app scheme, percent-encoded', async () => {
    await page.addInitScript(() => {
      window.__VL_DESKTOP_APP = true;
    });
    let requested = null;
    await page.route(`${authUrl}/auth/v1/authorize**`, async (route) => {
      requested = route.request().url();
      await route.fulfill({ status: 200, contentType: 'text/html', body: '<title>held</title>' });
    });
    await page.goto(startUrl);
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await expect.poll(() => requested).not.toBeNull();
    expect(requested).toContain('redirect_to=velmoradesktop%3A%2F%2Fauth-callback&');
    // The verifier is kept on the page's own origin.
    await page.goto(`${siteOrigin}/favicon.svg`);
    const stored = await verifier();
    expect(new URL(requested).searchParams.get('code_challenge')).toBe(challengeOf(stored));
    expect(await verifier()).toMatch(/^[A-Za-z0-9_-]{64}$/);
  });
});

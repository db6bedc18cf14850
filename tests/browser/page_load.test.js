// The desktop page as devsuite serves it: the document as built, its files, and a clean first load.
import { describe, expect, it } from 'vitest';
import { useBrowserSuite } from '../support/suite.js';
import { startUrl } from '../support/paths.js';

const env = useBrowserSuite({ devsuite: true });

describe('/desktop/', () => {
  it('serves the document with its head and body as built', async () => {
    const response = await fetch(startUrl);
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toMatch(/^text\/html/);
    const text = await response.text();
    expect(text.toLowerCase().startsWith('<!doctype html>')).toBe(true);

    // The document as sent, read by the engine's parser without running anything.
    const page = await env.newPage();
    const head = await page.evaluate((source) => {
      const doc = new DOMParser().parseFromString(source, 'text/html');
      const meta = (selector) => doc.querySelector(selector)?.getAttribute('content');
      const icon = doc.querySelector('link[rel="icon"]');
      return {
        lang: doc.documentElement.lang,
        charset: doc.querySelector('meta[charset]')?.getAttribute('charset'),
        viewport: meta('meta[name="viewport"]'),
        title: doc.title,
        description: meta('meta[name="description"]'),
        robots: meta('meta[name="robots"]'),
        icon: [icon?.getAttribute('href'), icon?.getAttribute('type')],
        theme: meta('meta[name="theme-color"]'),
        body: [...doc.body.children].map((el) => [el.tagName, el.id, el.className, el.textContent]),
        live: doc.getElementById('live')?.getAttribute('aria-live'),
      };
    }, text);
    expect(head).toEqual({
      lang: 'en',
      charset: 'utf-8',
      viewport: 'width=device-width, initial-scale=1, viewport-fit=cover',
      title: 'Velmora Desktop',
      description: 'Every Velmora app and your Drive files on one desktop.',
      robots: 'noindex',
      icon: ['/favicon.svg', 'image/svg+xml'],
      theme: '#16110e',
      body: [
        ['A', '', 'skip', 'Skip to desktop'],
        ['DIV', 'root', '', ''],
        ['DIV', 'live', 'sr', ''],
      ],
      live: 'polite',
    });
    await page.close();

    const script = text.match(
      /<script type="module" crossorigin src="(\/desktop\/app\/index-[\w-]{8}\.js)"><\/script>/,
    );
    const style = text.match(
      /<link rel="stylesheet" crossorigin href="(\/desktop\/app\/index-[\w-]{8}\.css)">/,
    );
    expect(script, 'module script from /desktop/app/').not.toBeNull();
    expect(style, 'style sheet from /desktop/app/').not.toBeNull();
    const origin = new URL(startUrl).origin;
    for (const [file, type] of [
      [script[1], /javascript/],
      [style[1], /^text\/css/],
    ]) {
      const asset = await fetch(origin + file);
      expect(asset.status, file).toBe(200);
      expect(asset.headers.get('content-type'), file).toMatch(type);
    }
    expect(text).toContain('<a class="skip" href="#desk">Skip to desktop</a>');
  });

  it('loads in Chromium to the sign-in screen with no console error and no failed request', async () => {
    const page = await env.newPage();
    const seen = env.seen(page);
    const failed = [];
    page.on('requestfailed', (request) => failed.push(request.url()));
    page.on('response', (response) => {
      if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`);
    });
    await page.goto(startUrl, { waitUntil: 'networkidle' });
    await page.locator('main.login#desk').waitFor();
    expect(await page.title()).toBe('Sign in · Velmora Desktop');
    // The web fonts and the background photograph come from the site and must load too.
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''));
    });
    expect(fonts).toEqual(expect.arrayContaining(['Inter', 'Inter Tight']));
    expect(seen.errors).toEqual([]);
    expect(seen.consoleErrors()).toEqual([]);
    expect(failed).toEqual([]);
    // Focus starts in the email field; one step back is the skip link, shown on screen, which leads to
    // the screen's main landmark.
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('le');
    await page.keyboard.press('Shift+Tab');
    const skip = page.locator('a.skip');
    expect(await skip.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await skip.evaluate((el) => el.getBoundingClientRect().top)).toBe(8);
    await page.keyboard.press('Enter');
    await page.waitForURL(/#desk$/);
    expect(await page.evaluate(() => document.getElementById('desk')?.className)).toBe('login');
    await page.close();
  });
});

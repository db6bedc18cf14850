// A test file's set-up in one call. Each helper registers the file's Vitest hooks (once per file, or
// once per test where a test needs fresh state) and returns an object whose fields are filled in when
// the hooks run: read them inside tests and hooks, never at the top level of the file.
//
//   const env = useBrowserSuite({ devsuite: true });          // env.devsuite, env.browser, env.newPage()
//   const env = useBrowserSuite({ harness: true });           // env.harness, env.openHarness()
//   const env = useHostSuite({ devsuite: true, session: true }); // env.xvfb, env.host, env.session
//
// Hooks that a file registers after the call run before this teardown (Vitest runs "after" hooks in
// reverse order), so a file's own servers are closed while the browser or host is still there.
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';
import { rmSync } from 'node:fs';
import { launchChromium } from './chromium.js';
import { startDevsuite } from './devsuite.js';
import { openHarness, startHarness } from './harness.js';
import { hostBinary, makeHostEnv } from './host.js';
import { siteWithModulePage, watchPage } from './auth.js';
import { startDriver } from './webdriver.js';
import { startXvfb } from './xvfb.js';

function hooksFor(eachTest) {
  return eachTest ? [beforeEach, afterEach] : [beforeAll, afterAll];
}

function optionsOf(value) {
  return value === true ? {} : value;
}

// Starts devsuite (options as startDevsuite's) for the file, or for each test with `eachTest`. With
// `modulePage` (name -> source file, as siteWithModulePage takes them) it serves a copy of the site that
// also holds the module page built from those sources, so that the page's traffic reaches devsuite
// directly instead of passing through a route of the test process.
export function useDevsuite(env, { eachTest = false, modulePage, ...options } = {}) {
  const [before, after] = hooksFor(eachTest);
  let site = null;
  before(async () => {
    let started = options;
    if (modulePage) {
      site = await siteWithModulePage(modulePage);
      started = { ...options, args: [...(options.args ?? []), '--site-dir', site] };
    }
    env.devsuite = await startDevsuite(started);
  });
  after(async () => {
    await env.devsuite?.stop();
    env.devsuite = null;
    if (site) rmSync(site, { recursive: true, force: true });
    site = null;
  });
  return env;
}

// Chromium for a browser test file, with devsuite (`devsuite: true` or startDevsuite's options) or the
// desktop-primitives harness (`harness: true` or startHarness's options) beside it.
// - `viewport`: the size of every page (launchChromium's default when not given).
// - `browserEachTest`: a fresh browser profile for every test, so no storage or cookie carries over.
// - `failOnPageErrors`: after each test, no page opened through env.newPage threw an uncaught error.
// Pages opened through env.newPage and env.openHarness are closed after each test.
export function useBrowserSuite({
  devsuite = false,
  harness = false,
  viewport,
  browserEachTest = false,
  failOnPageErrors = false,
} = {}) {
  const env = { devsuite: null, harness: null, browser: null, context: null };
  let opened = [];
  if (devsuite) useDevsuite(env, optionsOf(devsuite));
  if (harness) {
    beforeAll(async () => {
      env.harness = await startHarness(optionsOf(harness));
    });
    afterAll(async () => {
      await env.harness?.close();
      env.harness = null;
    });
  }
  const [before, after] = hooksFor(browserEachTest);
  before(async () => {
    env.browser = await launchChromium({ viewport });
    env.context = env.browser.context;
  });
  after(async () => {
    await env.browser?.close();
    env.browser = null;
    env.context = null;
  });
  afterEach(async () => {
    const pages = opened;
    opened = [];
    if (failOnPageErrors) for (const { seen } of pages) expect(seen.errors).toEqual([]);
    for (const { page } of pages) if (!page.isClosed()) await page.close();
  });

  // A new page whose console and uncaught errors are collected (env.seen(page)).
  env.newPage = async () => {
    const page = await env.browser.newPage();
    opened.push({ page, seen: watchPage(page) });
    return page;
  };
  env.seen = (page) => opened.find((entry) => entry.page === page)?.seen;
  // The harness in a new page (see openHarness for the options), ready for window.vl.
  env.openHarness = async (viewport, options) => {
    const page = await openHarness(env.browser, env.harness, viewport, options);
    opened.push({ page, seen: watchPage(page) });
    return page;
  };
  return env;
}

// The real host (or the backend harness) under a private Xvfb with private folders.
// - `devsuite`: true or startDevsuite's options.
// - `display`: startXvfb's options (the screen's size).
// - `displayEachTest`: a fresh display and fresh folders for every test.
// - `prepare(env)`: runs once the display and folders exist and before any program starts (to install
//   a recording opener, start servers, ...).
// - `session`: true (the host in automation mode) or { binary, args } starts WebKitWebDriver and a
//   session for the file (or for each test with displayEachTest). env.startSession(options) starts one
//   inside a test instead; either way it ends with the file's (or the test's) teardown.
export function useHostSuite({
  devsuite = false,
  display = {},
  displayEachTest = false,
  prepare,
  session = false,
} = {}) {
  const env = { devsuite: null, xvfb: null, host: null, driver: null, session: null };
  if (devsuite) useDevsuite(env, optionsOf(devsuite));

  env.startSession = async ({ binary = hostBinary, args = [] } = {}) => {
    env.driver ??= await startDriver({ env: env.host.env });
    env.session = await env.driver.newSession({ binary, args: ['--automation', ...args] });
    await env.session.setTimeouts({ script: 20000 });
    return env.session;
  };

  const [before, after] = hooksFor(displayEachTest);
  before(async () => {
    env.xvfb = await startXvfb(display);
    env.host = makeHostEnv(env.xvfb.display);
    await prepare?.(env);
    if (session) await env.startSession(optionsOf(session));
  });
  after(async () => {
    await env.session?.delete();
    await env.driver?.stop();
    await env.xvfb?.stop();
    await env.host?.cleanup();
    Object.assign(env, { session: null, driver: null, xvfb: null, host: null });
  });
  return env;
}

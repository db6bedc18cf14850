// Stopping and resuming uploads from the Finder inside the real host window (WebKitGTK under Xvfb),
// through WebKitWebDriver against the real devsuite (the cases are tests/support/upload_cases.js, run
// in Chromium too). In WebKit each chunk goes from memory through a worker of its own.
import { beforeAll, vi } from 'vitest';
import { eventually } from '../support/host.js';
import { hostScreenshot } from '../support/host_page.js';
import { useHostSuite } from '../support/suite.js';
import { UPLOAD_VIEW, describeUploadCases } from '../support/upload_cases.js';
import { desktopDriver } from './desktop_host.js';
import { recordToastsInPage, scriptCall } from '../browser/finder_drop.js';

// Sign-in hashes a password and the first Finder window loads the page's modules: on a busy shared
// machine either can take most of a minute.
vi.setConfig({ testTimeout: 300000, hookTimeout: 300000 });

const q = JSON.stringify;
const shots = process.env.VL_SHOTS_DIR;
let d;
const env = useHostSuite({ devsuite: true, session: true });

beforeAll(async () => {
  d = desktopDriver(env.driver, env.session);
  await d.signIn();
  // One recorder for the whole file (each would record every notice); each case starts a new list.
  await d.js(scriptCall(recordToastsInPage));
});

const run = (fn, ...args) => d.js(scriptCall(fn), ...args);

describeUploadCases(
  {
    get devsuite() {
      return env.devsuite;
    },
    get target() {
      return env.session;
    },
    async openFinder() {
      if (await d.js(`return !!document.querySelector(${q(UPLOAD_VIEW)});`)) {
        await d.click('section[aria-labelledby="wt-finder"] .wb-close');
        await d.until(`return !document.querySelector(${q(UPLOAD_VIEW)});`, 'the Finder window closed');
      }
      await d.click('.dock-ul [data-id="finder"]');
      await d.until(
        `const a = document.querySelector(${q(`${UPLOAD_VIEW} .f-items`)}); return !!a && !a.hasAttribute('aria-busy');`,
        'the listing',
        { timeoutMs: 120000 },
      );
      await d.js('window.vlToasts = [];');
    },
    run,
    until: (fn, ...args) =>
      eventually(() => run(fn, ...args), { what: `${fn.name} ${q(args)}`, timeoutMs: 120000 }),
    click: (selector) => d.click(selector),
    async pick(file) {
      await d.js(
        "const i = document.createElement('input'); i.type = 'file'; i.id = 'vl-test-pick'; i.setAttribute('aria-label', 'File to upload'); document.body.append(i);",
      );
      await env.session.chooseFiles('#vl-test-pick', [file]);
      await d.js(
        "window.vlPicked = document.getElementById('vl-test-pick').files[0]; document.getElementById('vl-test-pick').remove();",
      );
    },
    token: () => d.js('return JSON.parse(localStorage.getItem("vl-dash-session")).access_token;'),
    screenshot: shots ? (name) => hostScreenshot(env.session, `${shots}/host-${name}.png`) : undefined,
  },
  ' in the host',
);

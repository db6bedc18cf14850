// The navigation policy in the real host: WebKitGTK under Xvfb, driven through WebKitWebDriver, with
// the system opener observed through a recording default handler. Pages on a suite host (127.0.0.1),
// the app hosts (127.0.0.3, 127.0.0.4) and an outside host (127.0.0.5) come from small servers of the
// test; the start URL is devsuite's.
import { afterAll, describe, expect, test } from 'vitest';
import { profile, startUrl } from '../support/paths.js';
import { eventually, xdotool } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';
import { clickAsUser, installRecordingOpener, startPageServer } from './navigation_recorder.js';

// A framed page that tells its parent it loaded.
const reporter = (name) =>
  `<!doctype html><title>${name}</title><script>parent.postMessage({ loaded: ${JSON.stringify(name)} }, '*');</script>`;

let recorder;
const servers = {};

// Every message a frame posts to the suite page is kept in window.__messages.
const suitePage = () => `<!doctype html><title>suite page</title>
<script>window.__messages = []; addEventListener('message', (e) => window.__messages.push(e.data.loaded));</script>
<a id="outside" href="${servers.outside.origin}/outside?q=1#part">outside</a>
<a id="blank-target" target="_blank" href="${servers.suite.origin}/other">a new window</a>
<a id="mail" href="mailto:someone@velmora.test?subject=Hi">mail</a>
<a id="tel" href="tel:+15551234">telephone</a>
<a id="file" href="file:///etc/hostname">file</a>
<a id="own-scheme" href="velmoradesktop://auth-callback?code=nope">own scheme</a>
<a id="internal" href="vlhost://app/index.html">internal scheme</a>
<a id="sentinel" href="mailto:sentinel@velmora.test">sentinel</a>
<a id="new-window-sentinel" href="mailto:new-window-sentinel@velmora.test">another sentinel</a>
<button id="open-window" onclick="window.__opened = window.open('${servers.suite.origin}/other?via=open')">open</button>
<button id="open-blob" onclick="window.open(URL.createObjectURL(new Blob(['<b>made here</b>'], { type: 'text/html' })))">blob</button>
<button id="open-own-scheme" onclick="window.open('velmoradesktop://auth-callback#access_token=forged')">own scheme</button>
<a id="blank-tel" target="_blank" href="tel:+15551234">telephone in a new window</a>`;

async function openSuitePage() {
  await env.session.navigateTo(`${servers.suite.origin}/`);
  // A marker that a reload or a navigation away would lose.
  await env.session.execute('window.__marker = "still here";');
}

async function click(id) {
  await env.session.execute(`document.getElementById(${JSON.stringify(id)}).click();`);
}

async function addFrame(src) {
  await env.session.execute(
    `const frame = document.createElement('iframe'); frame.src = arguments[0]; document.body.append(frame);`,
    [src],
  );
}

// Resolves once a frame reported `name`; the wait is bounded by the test's timeout.
async function frameReported(name) {
  return eventually(async () => (await env.session.execute('return window.__messages;')).includes(name), {
    what: `a message from the ${name} frame`,
    timeoutMs: 20000,
  });
}

async function openedEventually(url) {
  return eventually(() => recorder.opened().includes(url), {
    what: `the opener to receive ${url}`,
    timeoutMs: 20000,
  });
}

// Every visible X window on the test's display (the host's main window and the toolkit's own
// subwindows); a new window would add to them.
async function allVisibleWindows() {
  const found = await xdotool(env.host.env, 'search', '--onlyvisible', '--name', '.*');
  return found ? found.split('\n') : [];
}

async function expectPageStayed() {
  expect(await env.session.currentUrl()).toBe(`${servers.suite.origin}/`);
  expect(await env.session.execute('return window.__marker;')).toBe('still here');
}

// The servers start before the host, so that its first page can already frame them.
async function startServers() {
  recorder = installRecordingOpener(env.host.dirs);
  servers.suite = await startPageServer(profile.VL_SUITE_DOMAIN, {
    '/': () => suitePage(),
    '/other': reporter('other'),
  });
  servers.partner = await startPageServer(profile.VL_PARTNER_HOST, { '/frame': reporter('partner') });
  servers.store = await startPageServer(profile.VL_STORE_HOST, { '/frame': reporter('store') });
  servers.outside = await startPageServer('127.0.0.5', {
    '/frame': reporter('outside'),
    '/outside': reporter('x'),
  });
}

const env = useHostSuite({ devsuite: true, prepare: startServers, session: true });

afterAll(async () => {
  for (const server of Object.values(servers)) await server.close();
});

describe('what the view loads', () => {
  test('the start URL, first of all', async () => {
    expect(await env.session.currentUrl()).toBe(startUrl);
  });

  test.each([
    ['partner', () => `${servers.partner.origin}/frame`],
    ['store', () => `${servers.store.origin}/frame`],
  ])('an iframe of the %s app host', async (name, src) => {
    await openSuitePage();
    await addFrame(src());
    await frameReported(name);
  });

  test('data and object URLs in frames', async () => {
    await openSuitePage();
    await addFrame(`data:text/html,${encodeURIComponent(reporter('data'))}`);
    await env.session.execute(
      `
      const blob = new Blob([arguments[0]], { type: 'text/html' });
      const frame = document.createElement('iframe');
      frame.src = URL.createObjectURL(blob);
      document.body.append(frame);`,
      [reporter('blob')],
    );
    await frameReported('data');
    await frameReported('blob');
    expect(recorder.opened()).not.toContain(expect.stringMatching(/^(data|blob):/));
  });

  test.each(['about:blank', 'data:text/html,%3Ctitle%3Edata%3C%2Ftitle%3E'])(
    'a top-level document at %s',
    async (url) => {
      await openSuitePage();
      await env.session.navigateTo(url);
      expect(await env.session.currentUrl()).toBe(url);
    },
  );

  test('an iframe of an outside host does not load and goes to the browser instead', async () => {
    await openSuitePage();
    const src = `${servers.outside.origin}/frame`;
    await addFrame(src);
    await openedEventually(src);
    // A frame that loads after it shows that the outside frame had its chance.
    await addFrame(`${servers.partner.origin}/frame`);
    await frameReported('partner');
    expect(await env.session.execute('return window.__messages;')).not.toContain('outside');
    await expectPageStayed();
  });
});

describe('what goes to the system opener', () => {
  test('a link to an outside host, with its full text, while the page stays put', async () => {
    await openSuitePage();
    await click('outside');
    await openedEventually(`${servers.outside.origin}/outside?q=1#part`);
    await expectPageStayed();
  });

  test('window.open on a suite page, opening no window', async () => {
    await openSuitePage();
    const windowsBefore = await allVisibleWindows();
    await clickAsUser(env.driver, env.session, '#open-window');
    await openedEventually(`${servers.suite.origin}/other?via=open`);
    expect(await env.session.execute('return window.__opened;')).toBeNull();
    await expectPageStayed();
    expect(await allVisibleWindows()).toEqual(windowsBefore);
  });

  test('a link with a new-window target, even to a suite page', async () => {
    await openSuitePage();
    const windowsBefore = await allVisibleWindows();
    await clickAsUser(env.driver, env.session, '#blank-target');
    await openedEventually(`${servers.suite.origin}/other`);
    await expectPageStayed();
    expect(await allVisibleWindows()).toEqual(windowsBefore);
  });

  test('a mail link', async () => {
    await openSuitePage();
    await click('mail');
    await openedEventually('mailto:someone@velmora.test?subject=Hi');
    await expectPageStayed();
  });

  test("the auth service's authorize page (the Google sign-in)", async () => {
    await openSuitePage();
    const authorize =
      `${profile.VL_AUTH_URL}/auth/v1/authorize?provider=google` +
      `&redirect_to=${encodeURIComponent('velmoradesktop://auth-callback')}`;
    await env.session.execute('location.assign(arguments[0]);', [authorize]);
    await openedEventually(authorize);
    await expectPageStayed();
  });

  test('no new window for a blob, the own scheme or a telephone number reaches the system', async () => {
    await openSuitePage();
    const before = recorder.opened().length;
    for (const id of ['open-blob', 'open-own-scheme', 'blank-tel']) await click(id);
    // A sentinel of its own: the other case's sentinel is in the opener's record already.
    await click('new-window-sentinel');
    await openedEventually('mailto:new-window-sentinel@velmora.test');
    expect(recorder.opened().slice(before)).toEqual(['mailto:new-window-sentinel@velmora.test']);
    await expectPageStayed();
  });

  test('nothing for telephone, file, own-scheme and internal-scheme links', async () => {
    await openSuitePage();
    const before = recorder.opened().length;
    for (const id of ['tel', 'file', 'own-scheme', 'internal']) await click(id);
    // The opener is called in order on the main thread: once the sentinel arrives, any earlier call
    // would have arrived too.
    await click('sentinel');
    await openedEventually('mailto:sentinel@velmora.test');
    expect(recorder.opened().slice(before)).toEqual(['mailto:sentinel@velmora.test']);
    await expectPageStayed();
  });
});

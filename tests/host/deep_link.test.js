// Deep links in the real host under Xvfb: a second launch hands its arguments to the running copy,
// whose main window loads the start URL with the link's query and takes the focus; a start through a
// link loads the start URL first and then the target. The running copy is driven through
// WebKitWebDriver so that the test can read what its view shows.
import { afterEach, describe, expect, test } from 'vitest';
import { spawn } from 'node:child_process';
import { startUrl } from '../support/paths.js';
import { eventually, hostBinary, launch, visibleWindowsNamed, xdotool } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';
import { installRecordingOpener } from './navigation_recorder.js';

let recorder;
let hostWindow;
let other;

async function startHost(args = []) {
  await env.startSession({ args });
  [hostWindow] = await eventually(
    () => visibleWindowsNamed(env.host.env, 'Velmora Desktop').then((w) => w.length && w),
    { what: 'the host window' },
  );
}

// A second start of the program with `args`; it must hand over and end with success.
async function secondLaunch(args) {
  const second = launch(hostBinary, args, env.host.env);
  expect(await second.exited).toEqual({ code: 0, signal: null });
}

// Another program takes the focus, so that the host has to take it back.
async function focusAnotherProgram() {
  other = spawn('xev', ['-name', 'another program'], { env: env.host.env, stdio: 'ignore' });
  const [otherWindow] = await eventually(
    () => visibleWindowsNamed(env.host.env, 'another program').then((w) => w.length && w),
    { what: 'the other window' },
  );
  await xdotool(env.host.env, 'windowfocus', '--sync', otherWindow);
  expect(await xdotool(env.host.env, 'getwindowfocus')).toBe(otherWindow);
}

async function hostTakesTheFocus() {
  await eventually(async () => (await xdotool(env.host.env, 'getwindowfocus')) === hostWindow, {
    what: 'the focus on the host window',
  });
}

async function showsUrl(url) {
  await eventually(async () => (await env.session.currentUrl()) === url, { what: `the view to show ${url}` });
}

// A marker that any reload or navigation would lose.
async function markPage() {
  await env.session.execute('window.__marker = "untouched";');
}

async function pageUntouched() {
  return (await env.session.execute('return window.__marker;')) === 'untouched';
}

// A display of its own for each test: the web engine records its accessibility bus, whose socket lies
// in the test's private runtime folder, on the display, and a later test's engine would look for it.
const env = useHostSuite({
  devsuite: true,
  displayEachTest: true,
  prepare: ({ host }) => {
    recorder = installRecordingOpener(host.dirs);
  },
});

afterEach(async () => {
  other?.kill();
  other = undefined;
});

describe('a second launch', () => {
  test('with a sign-in link loads the start URL with exactly its query and takes the focus', async () => {
    await startHost();
    await showsUrl(startUrl);
    await focusAnotherProgram();
    await secondLaunch(['velmoradesktop://auth-callback?x=1']);
    await showsUrl(`${startUrl}?x=1`);
    await hostTakesTheFocus();
    expect(await env.session.execute('return window.__VL_DESKTOP_APP;')).toBe(true);
  });

  test('with a link of another host and path, a fragment and an upper-case scheme: only the query travels', async () => {
    await startHost();
    await showsUrl(startUrl);
    // No `code` here: the page would take a code out of its address as it signs in.
    await secondLaunch(['VELMORADESKTOP://elsewhere/some/path?probe=a%2Bb&state=s#dropped']);
    await showsUrl(`${startUrl}?probe=a%2Bb&state=s`);
  });

  test('brings a minimised window back, loaded and focused', async () => {
    await startHost();
    await showsUrl(startUrl);
    await focusAnotherProgram();
    // No window manager runs under Xvfb; a window manager minimises a window by unmapping it.
    await xdotool(env.host.env, 'windowunmap', '--sync', hostWindow);
    expect(await visibleWindowsNamed(env.host.env, 'Velmora Desktop')).toEqual([]);
    await secondLaunch(['velmoradesktop://auth-callback?x=2']);
    await eventually(
      async () => (await visibleWindowsNamed(env.host.env, 'Velmora Desktop')).includes(hostWindow),
      {
        what: 'the window mapped again',
      },
    );
    await showsUrl(`${startUrl}?x=2`);
    await hostTakesTheFocus();
  });

  test('with no link only takes the focus', async () => {
    await startHost();
    await showsUrl(startUrl);
    await markPage();
    await focusAnotherProgram();
    await secondLaunch([]);
    await hostTakesTheFocus();
    expect(await env.session.currentUrl()).toBe(startUrl);
    expect(await pageUntouched()).toBe(true);
  });

  test('with a web URL ignores it: nothing opened, nothing navigated, the window focused', async () => {
    await startHost();
    await showsUrl(startUrl);
    await markPage();
    await focusAnotherProgram();
    await secondLaunch(['https://example.test/?code=1', 'mailto:someone@velmora.test']);
    await hostTakesTheFocus();
    expect(await env.session.currentUrl()).toBe(startUrl);
    expect(await pageUntouched()).toBe(true);
    expect(recorder.opened()).toEqual([]);
  });

  test('with several links loads each in turn, ending on the last', async () => {
    await startHost();
    await showsUrl(startUrl);
    await secondLaunch([
      'velmoradesktop://auth-callback?n=1',
      'not a link',
      'velmoradesktop://auth-callback?n=2',
    ]);
    await showsUrl(`${startUrl}?n=2`);
  });
});

describe('a start through a link', () => {
  test('loads the start URL, then the start URL with the query', async () => {
    await startHost(['velmoradesktop://auth-callback?probe=first-start']);
    await showsUrl(`${startUrl}?probe=first-start`);
    expect(await env.session.execute('return window.__VL_DESKTOP_APP;')).toBe(true);
  });
});

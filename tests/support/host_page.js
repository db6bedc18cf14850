// Driving the desktop page inside the real host through WebDriver: waiting for the page, a signed-in
// session, key presses as a person makes them, and screenshots of what the window shows.
import { writeFileSync } from 'node:fs';
import { demoAccount, passwordGrant, recordFor, siteOrigin } from './auth.js';
import { eventually, hostBinary, makeHostEnv } from './host.js';
import { startUrl } from './paths.js';
import { startDriver } from './webdriver.js';
import { startXvfb } from './xvfb.js';

// WebDriver's code points for the keys the tests press, by their KeyboardEvent names. WebDriver has
// none for the context-menu key; Shift+F10 stands in for it.
const keyCodes = {
  Enter: '\uE007',
  Escape: '\uE00C',
  Tab: '\uE004',
  Delete: '\uE017',
  Backspace: '\uE003',
  ArrowUp: '\uE013',
  ArrowDown: '\uE015',
  ArrowLeft: '\uE012',
  ArrowRight: '\uE014',
  Home: '\uE011',
  End: '\uE010',
  Shift: '\uE008',
  Control: '\uE009',
  Alt: '\uE00A',
  Meta: '\uE03D',
  F10: '\uE03A',
};

function codeOf(key) {
  if (keyCodes[key]) return keyCodes[key];
  if ([...key].length === 1) return key;
  throw new Error(`no WebDriver code for the key ${key}`);
}

// Presses a key as the keyboard does, to whatever holds the focus; "Shift+Tab" holds the modifiers.
export async function pressKey(session, combination) {
  const keys = combination === '+' ? ['+'] : combination.split('+').map(codeOf);
  const actions = [
    ...keys.map((value) => ({ type: 'keyDown', value })),
    ...keys.reverse().map((value) => ({ type: 'keyUp', value })),
  ];
  await session.performActions([{ type: 'key', id: 'keyboard', actions }]);
}

// Types a text into whatever holds the focus.
export async function typeText(session, text) {
  const actions = [...text].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await session.performActions([{ type: 'key', id: 'keyboard', actions }]);
}

// Starts a display, the host on it under WebKitWebDriver, and waits until the host shows its start
// page. Each part is put into `parts` (xvfb, host, driver, session) as soon as it runs, so the caller's
// teardown ends whatever started even when a later step fails. Resolves to the session.
export async function startHostOnStartPage(parts, { scriptTimeoutMs }) {
  parts.xvfb = await startXvfb();
  parts.host = makeHostEnv(parts.xvfb.display);
  parts.driver = await startDriver({ env: parts.host.env });
  parts.session = await parts.driver.newSession({ binary: hostBinary, args: ['--automation'] });
  await parts.session.setTimeouts({ script: scriptTimeoutMs });
  await eventually(async () => (await parts.session.currentUrl()) === startUrl, { what: 'the start page' });
  return parts.session;
}

// Ends what startHostOnStartPage started, whichever parts of it did start, last started first.
export async function stopHost(parts) {
  await parts.session?.delete();
  await parts.driver?.stop();
  await parts.xvfb?.stop();
  await parts.host?.cleanup();
}

// Polls a script (a function body run in the page) until it returns a truthy value, and returns it.
export async function waitInPage(session, script, { args = [], what = 'the page', timeoutMs = 30000 } = {}) {
  return eventually(() => session.execute(script, args), { what, timeoutMs });
}

// Loads `url` in the host's view and waits until `ready` (a function body run in the page) holds. A
// host that was just started may still be busy with its own start page, whose load can win over the
// one asked for here: while the view shows another address than the one asked for (origin and path),
// the page is asked for once more. A page that never gets ready fails with the address and state the
// view was left in.
export async function openInHost(session, url, { ready, what = url, timeoutMs = 30000 } = {}) {
  const wanted = new URL(url);
  const elsewhere = async () => {
    const shown = new URL(await session.currentUrl());
    return shown.origin !== wanted.origin || shown.pathname !== wanted.pathname;
  };
  await session.navigateTo(url);
  let askedAgain = false;
  try {
    return await eventually(
      async () => {
        const value = await session.execute(ready);
        if (!value && !askedAgain && (await elsewhere())) {
          askedAgain = true;
          await session.navigateTo(url);
        }
        return value;
      },
      { what, timeoutMs },
    );
  } catch (error) {
    const state = await session
      .execute('return `${location.href} (${document.readyState})`;')
      .catch((reason) => `unknown: ${reason.message}`);
    throw new Error(`${error.message}; the view shows ${state}`, { cause: error });
  }
}

// Signs the host's page in with real tokens from devsuite (the demo account by default): the session is
// stored on the site's origin as the page itself stores it, and the start URL is loaded again. Resolves
// to the token response once the desktop shows.
export async function signInHost(session, { account = demoAccount } = {}) {
  const tokens = await passwordGrant(account);
  await session.navigateTo(`${siteOrigin}/favicon.svg`);
  await session.execute(
    `localStorage.setItem('vl-dash-session', arguments[0]);
     localStorage.setItem('vl-desktop-last-active', String(Date.now()));`,
    [JSON.stringify(recordFor(tokens))],
  );
  await openInHost(session, startUrl, {
    ready: "return !!document.querySelector('main.desk#desk');",
    what: 'the desktop',
  });
  return tokens;
}

// Writes a screenshot of the host window, as drawn, to `file`.
export async function hostScreenshot(session, file) {
  writeFileSync(file, await session.screenshot());
  return file;
}

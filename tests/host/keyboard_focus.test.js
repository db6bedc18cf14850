// The desktop with the keyboard only in the real host (WebKitGTK under Xvfb, keys sent through
// WebDriver): from the sign-in form through a Finder, a viewer, the item menu, the rename prompt, the
// Trash and its Undo to signing out, a visible, named control holds the focus after every key press
// and axe-core finds nothing on any view. WebDriver has no code for the context-menu key, so the
// item menu is opened with Shift+F10, the page's other key for it.
import { describe, expect, test } from 'vitest';
import { startUrl } from '../support/paths.js';
import { hostScreenshot, signInHost, waitInPage } from '../support/host_page.js';
import { expectStartOnVelmoraMenu, keyboardTour, webdriverKeys } from '../support/keyboard_tour.js';
import { useHostSuite } from '../support/suite.js';

const env = useHostSuite({ devsuite: true, session: true });

describe('keyboard only in the real host', () => {
  // Some hundred and fifty key presses, each followed by a look at the focus: more time than one
  // test usually needs.
  test('signs in, opens, renames, trashes and restores a file, and signs out', async () => {
    const { session } = env;
    expect(await session.currentUrl()).toBe(startUrl);
    await waitInPage(session, "return !!document.querySelector('main.login');", {
      what: 'the sign-in screen',
    });
    const tour = keyboardTour(webdriverKeys(session), {
      menuKey: 'Shift+F10',
      screenshot: (name) => hostScreenshot(session, `/tmp/vl-keyboard-${name}-host.png`),
    });
    await tour.walkTheDay();
  }, 600000);

  test('a desktop shown at once from a stored session starts on the Velmora menu', async () => {
    const { session } = env;
    await signInHost(session);
    await expectStartOnVelmoraMenu(webdriverKeys(session));
  });
});

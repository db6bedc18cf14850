// The desktop with the keyboard only, in Chromium against devsuite: from the sign-in form through a
// Finder, a viewer, the item menu, the rename prompt, the Trash and its Undo to signing out, a visible,
// named control holds the focus after every key press and axe-core finds nothing on any view.
import { describe, it } from 'vitest';
import { signInPage } from '../support/auth.js';
import { startUrl } from '../support/paths.js';
import { expectStartOnVelmoraMenu, keyboardTour, playwrightKeys } from '../support/keyboard_tour.js';
import { useBrowserSuite } from '../support/suite.js';

const env = useBrowserSuite({ devsuite: true, failOnPageErrors: true });

describe('keyboard only in Chromium', () => {
  // Some hundred and fifty key presses, each followed by a look at the focus: more time than one
  // test usually needs.
  it('signs in, opens, renames, trashes and restores a file, and signs out', async () => {
    const page = await env.newPage();
    await page.goto(startUrl);
    const tour = keyboardTour(playwrightKeys(page), {
      menuKey: 'ContextMenu',
      screenshot: (name) => page.screenshot({ path: `/tmp/vl-keyboard-${name}-chromium.png` }),
    });
    await tour.walkTheDay();
  }, 300000);

  it('a desktop shown at once from a stored session starts on the Velmora menu', async () => {
    const page = await env.newPage();
    await signInPage(page);
    await expectStartOnVelmoraMenu(playwrightKeys(page));
  });
});

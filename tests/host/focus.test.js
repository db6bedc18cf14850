// The keyboard focus never falls to the page body in the real host (WebKitGTK under Xvfb, keys sent
// through WebDriver) on the desktop-primitives harness: a menu's action hands the focus back to its
// opener, the prompt it opens gives it back when it closes, and pressing the toast's Undo moves it off
// the button that goes away. After every key press a visible, named control holds the focus.
import { afterAll, describe, expect, test } from 'vitest';
import { axeViolations, WCAG21_AA } from '../support/axe.js';
import { expectFocusOnNamedControl, focusedControl } from '../support/focus.js';
import { startHarness } from '../support/harness.js';
import { hostScreenshot, openInHost, pressKey, waitInPage } from '../support/host_page.js';
import { useHostSuite } from '../support/suite.js';

let harness;
const env = useHostSuite({
  prepare: async () => {
    harness = await startHarness();
  },
  session: true,
});

afterAll(async () => {
  await harness?.close();
});

async function press(...keys) {
  for (const key of keys) {
    await pressKey(env.session, key);
    await expectFocusOnNamedControl(env.session, key);
  }
}

async function freshHarness() {
  await openInHost(env.session, harness.url, {
    ready: 'return window.vl?.ready === true;',
    what: 'the harness',
  });
  await env.session.execute('window.vl.wireItemMenu();');
}

describe('keyboard focus in the real host', () => {
  test.each([
    ['Enter', 'Report.pdf'],
    ['Escape', null],
  ])(
    'a menu action opens the prompt; %s closes it and the focus is back on the opener',
    async (key, answer) => {
      await freshHarness();
      await press('Enter', 'ArrowDown', 'Enter');
      expect(await focusedControl(env.session)).toMatchObject({ id: 'dlg-i', name: 'Rename “Report.pdf”' });
      expect(await axeViolations(env.session, { tags: WCAG21_AA })).toEqual([]);
      await press(key);
      await waitInPage(env.session, 'return window.ran.length === 1;', { what: 'the answer' });
      expect(await env.session.execute('return window.ran;')).toEqual([answer]);
      expect(await focusedControl(env.session)).toMatchObject({ id: 'opener' });
    },
  );

  test('a window opened from the menu gives the focus back to the opener when Escape closes it', async () => {
    await freshHarness();
    await press('Enter', 'Enter');
    expect(await focusedControl(env.session)).toMatchObject({ tag: 'section', name: 'Report.pdf' });
    await press('Escape');
    expect(await env.session.execute('return document.querySelectorAll(".win").length;')).toBe(0);
    expect(await focusedControl(env.session)).toMatchObject({ id: 'opener' });
  });

  test('Undo on the toast, reached with Tab, hands the focus back to the control it came from', async () => {
    await freshHarness();
    await press('Enter', 'ArrowUp', 'Enter', 'Tab');
    expect(await focusedControl(env.session)).toMatchObject({ name: 'Undo' });
    await hostScreenshot(env.session, '/tmp/vl-focus-undo.png');
    await press('Enter');
    expect(await env.session.execute('return document.getElementById("toast").textContent;')).toBe(
      'Restored',
    );
    expect(await focusedControl(env.session)).toMatchObject({ id: 'opener' });
  });
});

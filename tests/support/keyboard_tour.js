// A day on the desktop with the keyboard only, the same steps in Chromium (a Playwright page) and in
// the real host (a WebDriver session): sign in, open a Finder from the dock, open a file with Enter
// and close it with Escape, rename it through its item menu, move it to the Trash with Delete, undo
// that from the toast and sign out through the account menu. After every key press a visible, named
// control holds the focus, and axe-core finds nothing on each view reached.
import { expect } from 'vitest';
import { axeViolations, WCAG21_AA } from './axe.js';
import { demoAccount } from './auth.js';
import { expectFocusOnNamedControl, focusedControl } from './focus.js';
import { pressKey, typeText, waitInPage } from './host_page.js';

// The most key presses a walk to one control may take; the desktop has fewer controls than this.
const MAX_STEPS = 80;

const FINDER = 'section.win[aria-labelledby="wt-finder"]';
const ITEMS = `${FINDER} .f-items`;

// The two engines behind one small set of calls: a key press, typing one character, reading a value
// from the page (`fn` runs there with `arg`) and waiting until it is truthy.
export function playwrightKeys(page) {
  return {
    target: page,
    press: (key) => page.keyboard.press(key),
    type: (char) => page.keyboard.type(char),
    read: (fn, arg = null) => page.evaluate(fn, arg),
    async until(fn, arg = null) {
      return (await page.waitForFunction(fn, arg, { timeout: 30000 })).jsonValue();
    },
  };
}

export function webdriverKeys(session) {
  const script = (fn) => `return (${fn})(arguments[0]);`;
  return {
    target: session,
    press: (key) => pressKey(session, key),
    type: (char) => typeText(session, char),
    read: (fn, arg = null) => session.execute(script(fn), [arg]),
    until: (fn, arg = null) => waitInPage(session, script(fn), { args: [arg], what: String(fn) }),
  };
}

// One key press, then the check that a visible, named control holds the focus.
async function press(keys, key) {
  await keys.press(key);
  return expectFocusOnNamedControl(keys.target, key);
}

async function typeChecked(keys, text) {
  for (const char of text) {
    await keys.type(char);
    await expectFocusOnNamedControl(keys.target, `typing “${char}”`);
  }
}

const focusMatches = (selector) => document.activeElement?.matches(selector) ?? false;

// Presses `key` (Tab, Shift+Tab, an arrow) until the focused element matches `selector` (and has the
// accessible name `name`, when given), checking the focus after every press. Resolves to the control
// reached and the one that held the focus before it.
async function walkTo(keys, key, selector, name = null) {
  let previous = null;
  let control = await focusedControl(keys.target);
  for (let step = 0; step < MAX_STEPS; step += 1) {
    if ((name === null || control.name === name) && (await keys.read(focusMatches, selector))) {
      return { control, previous };
    }
    previous = control;
    control = await press(keys, key);
  }
  throw new Error(`${key} did not reach ${selector} ${name ?? ''} in ${MAX_STEPS} presses`);
}

async function expectNoViolations(keys, view) {
  expect(await axeViolations(keys.target, { tags: WCAG21_AA }), `axe-core on ${view}`).toEqual([]);
}

const selectedName = (items) =>
  document.querySelector(`${items} [aria-selected="true"]`)?.getAttribute('title') ?? null;

// Arrows through the Finder's items until the one named `name` is selected.
async function selectItem(keys, name) {
  for (let step = 0; step < MAX_STEPS; step += 1) {
    if ((await keys.read(selectedName, ITEMS)) === name) return;
    await press(keys, 'ArrowRight');
  }
  throw new Error(`the arrows did not reach ${name}`);
}

const itemNames = (items) =>
  [...document.querySelectorAll(`${items} .f-it`)].map((item) => item.getAttribute('title'));

function waitForItem(keys, name, present = true) {
  return keys.until(
    ([items, wanted, there]) => {
      const area = document.querySelector(items);
      if (!area || area.hasAttribute('aria-busy')) return false;
      const names = [...area.querySelectorAll('.f-it')].map((item) => item.getAttribute('title'));
      return names.includes(wanted) === there;
    },
    [ITEMS, name, present],
  );
}

function waitForToast(keys, text) {
  return keys.until((wanted) => document.getElementById('toast')?.textContent === wanted, text);
}

// The steps, in order; each leaves the page where the next begins. `menuKey` is the key that opens
// a Finder item's menu; `screenshot(name)` is called with the rename prompt open.
export function keyboardTour(keys, { menuKey, screenshot }) {
  const tour = {
    async signIn(account = demoAccount) {
      await keys.until(() => document.activeElement?.id === 'le');
      await expectNoViolations(keys, 'the sign-in screen');
      await typeChecked(keys, account.email);
      expect(await press(keys, 'Tab')).toMatchObject({ id: 'lp', name: 'Password' });
      await typeChecked(keys, account.password);
      await press(keys, 'Enter');
      await keys.until(() => document.getElementById('live')?.textContent === 'Desktop ready');
      expect(await focusedControl(keys.target)).toMatchObject({ tag: 'button', name: 'Velmora menu' });
      // The dock and the icons are filled in after the desktop appears; the walk below goes past them.
      await keys.until(
        () => !!document.querySelector('.icons li') && !!document.querySelector('.dock-ul [data-app]'),
      );
      await expectNoViolations(keys, 'the desktop');
    },

    async openFinderFromDock() {
      const { control } = await walkTo(keys, 'Tab', '.dock-ul .dk[data-id="finder"]');
      expect(control).toMatchObject({ tag: 'button', name: 'Finder' });
      await press(keys, 'Enter');
      await keys.until(
        (items) =>
          !!document.querySelector(items) && !document.querySelector(items).hasAttribute('aria-busy'),
        ITEMS,
      );
      expect((await walkTo(keys, 'Tab', ITEMS)).control).toMatchObject({ role: 'listbox', name: 'Files' });
      await expectNoViolations(keys, 'the desktop with a Finder');
    },

    async openAndCloseFile(name) {
      await selectItem(keys, name);
      await press(keys, 'Enter');
      // A viewer's window is titled with the file's name and the viewer's.
      const title = await keys.until(
        (file) =>
          [...document.querySelectorAll('.win .win-title > span')]
            .map((t) => t.textContent)
            .find((text) => text.startsWith(`${file} — `)),
        name,
      );
      expect(await focusedControl(keys.target)).toMatchObject({ tag: 'section', name: title });
      await expectNoViolations(keys, `the viewer of ${name}`);
      await press(keys, 'Escape');
      await keys.until((count) => document.querySelectorAll('.win').length === count, 1);
      expect(await keys.read(focusMatches, ITEMS), 'the focus is back on the Finder’s items').toBe(true);
    },

    async renameThroughItemMenu(name, newBase) {
      await selectItem(keys, name);
      expect(await press(keys, menuKey)).toMatchObject({ role: 'menuitem', name: 'Open' });
      await expectNoViolations(keys, 'the item menu');
      await walkTo(keys, 'ArrowDown', '.ctx [role="menuitem"]', 'Rename…');
      expect(await press(keys, 'Enter')).toMatchObject({ id: 'dlg-i', name: `Rename “${name}”` });
      await expectNoViolations(keys, 'the rename prompt');
      await screenshot('rename-prompt');
      // The name without its extension is selected, so typing replaces just that.
      await typeChecked(keys, newBase);
      await press(keys, 'Enter');
      const renamed = name.replace(/^[^.]*/, newBase);
      await waitForToast(keys, `Renamed to ${renamed}`);
      await waitForItem(keys, renamed);
      expect(await keys.read(focusMatches, ITEMS), 'the focus is back on the Finder’s items').toBe(true);
      expect(await keys.read(selectedName, ITEMS)).toBe(renamed);
      return renamed;
    },

    async trashWithDelete(name) {
      await selectItem(keys, name);
      const names = await keys.read(itemNames, ITEMS);
      const at = names.indexOf(name);
      await press(keys, 'Delete');
      await waitForToast(keys, `Moved “${name}” to TrashUndo`);
      await waitForItem(keys, name, false);
      expect(await keys.read(focusMatches, ITEMS), 'the focus stays on the Finder’s items').toBe(true);
      // The item that took the trashed one's place is the active one now.
      expect(await keys.read(selectedName, ITEMS)).toBe(names[at + 1] ?? names[at - 1]);
      await expectNoViolations(keys, 'the desktop with the Undo notice');
    },

    async undoFromToast(name) {
      const { control, previous } = await walkTo(keys, 'Tab', '#toast button');
      expect(control).toMatchObject({ tag: 'button', name: 'Undo' });
      await press(keys, 'Enter');
      await waitForToast(keys, 'Restored');
      await waitForItem(keys, name);
      // The button went with its notice; the focus is back on the control it came from.
      expect(await focusedControl(keys.target)).toEqual(previous);
      expect(await keys.read(itemNames, ITEMS)).toContain(name);
    },

    // The whole day, from the sign-in form to signing out: Notes.txt is opened, renamed to
    // Shopping.txt, trashed and restored on the way.
    async walkTheDay() {
      await tour.signIn();
      await tour.openFinderFromDock();
      await tour.openAndCloseFile('Notes.txt');
      const renamed = await tour.renameThroughItemMenu('Notes.txt', 'Shopping');
      await tour.trashWithDelete(renamed);
      await tour.undoFromToast(renamed);
      await tour.signOutThroughAccountMenu();
    },

    async signOutThroughAccountMenu() {
      const { control } = await walkTo(keys, 'Shift+Tab', '.menubar .mb-user');
      expect(control.name).toMatch(/^Account: /);
      expect(await press(keys, 'Enter')).toMatchObject({ role: 'menuitem', name: 'Account' });
      await expectNoViolations(keys, 'the account menu');
      expect(await press(keys, 'ArrowUp')).toMatchObject({ role: 'menuitem', name: 'Sign out' });
      await press(keys, 'Enter');
      await keys.until(() => !!document.querySelector('main.login') && document.activeElement?.id === 'le');
      expect(await focusedControl(keys.target)).toMatchObject({ id: 'le', name: 'Email' });
      await expectNoViolations(keys, 'the sign-in screen after signing out');
    },
  };
  return tour;
}

// A desktop shown at once from a stored session (the engine has signed the page in) starts with the
// focus on the Velmora menu.
export async function expectStartOnVelmoraMenu(keys) {
  await keys.until(() => document.getElementById('live')?.textContent === 'Desktop ready');
  expect(await focusedControl(keys.target)).toMatchObject({
    tag: 'button',
    name: 'Velmora menu',
    visible: true,
  });
}

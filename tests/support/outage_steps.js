// Steps on the signed-in desktop for the tests of the suite's services going away and coming back,
// shared by Chromium (tests/browser/outages.test.js) and the real host (tests/host/outages.test.js).
// Each step is a function that runs inside the page with one argument; `driver` is either engine's
// read/until pair (playwrightKeys or webdriverKeys of keyboard_tour.js).

export const UNREACHABLE = "Can't reach Velmora Drive. Check your connection.";

const FINDER = 'section.win[aria-labelledby="wt-finder"]';

// What the main Finder window shows: its heading, whether it is still loading, the names of its items,
// its alert and its quota box; null while there is no Finder window.
export function finderState(selector) {
  const win = document.querySelector(selector);
  if (!win) return null;
  return {
    heading: win.querySelector('.f-name')?.textContent ?? null,
    busy: win.querySelector('.f-items')?.hasAttribute('aria-busy') ?? false,
    names: [...win.querySelectorAll('.f-it .f-nm')].map((el) => el.textContent),
    alert: win.querySelector('.f-items [role="alert"]')?.textContent ?? null,
    quota: win.querySelector('.f-quota')?.textContent.trim() ?? '',
  };
}

// The notice on screen: its text without its button, whether it is an error, and its button's label.
export function toastState() {
  const toast = document.querySelector('#toast.show');
  if (!toast) return null;
  return {
    text: toast.firstChild?.textContent ?? '',
    bad: toast.classList.contains('bad'),
    action: toast.querySelector('button')?.textContent ?? null,
  };
}

export function iconNames() {
  return [...document.querySelectorAll('.icons .di span')].map((el) => el.textContent);
}

// Opens the item menu of the item called `name` in the Finder window `selector`, as a right-click does.
export function openItemMenu([selector, name]) {
  const item = [...document.querySelectorAll(`${selector} .f-it`)].find(
    (el) => el.querySelector('.f-nm')?.textContent === name,
  );
  if (!item) return false;
  const rect = item.getBoundingClientRect();
  item.dispatchEvent(
    new MouseEvent('contextmenu', {
      bubbles: true,
      cancelable: true,
      clientX: rect.left + 10,
      clientY: rect.top + 10,
    }),
  );
  return Boolean(document.querySelector('.ctx[data-level="0"]'));
}

// Opens the menu of the item area's background (where Refresh is), as a right-click on it does.
export function openBackgroundMenu(selector) {
  const area = document.querySelector(`${selector} .f-items`);
  const rect = area.getBoundingClientRect();
  area.dispatchEvent(
    new MouseEvent('contextmenu', {
      bubbles: true,
      cancelable: true,
      clientX: rect.right - 5,
      clientY: rect.bottom - 5,
    }),
  );
  return Boolean(document.querySelector('.ctx[data-level="0"]'));
}

export function chooseMenuItem(label) {
  const button = [...document.querySelectorAll('.ctx button')].find((b) => b.textContent === label);
  button?.click();
  return Boolean(button);
}

// Answers the open prompt with `text` and confirms it.
export function answerPrompt(text) {
  const input = document.querySelector('dialog.dlg[open] #dlg-i');
  if (!input) return false;
  input.value = text;
  input.form.querySelector('button[value="ok"]').click();
  return true;
}

// ---- Journeys -------------------------------------------------------------------------------------

export const finderSelector = FINDER;

// Waits until the main Finder window has finished a listing, and gives its state.
export function finderSettled(driver) {
  return driver.until((selector) => {
    const win = document.querySelector(selector);
    const items = win?.querySelector('.f-items');
    if (!items || items.hasAttribute('aria-busy')) return null;
    return { heading: win.querySelector('.f-name').textContent };
  }, FINDER);
}

// Refresh from the item area's background menu of the main Finder window.
export async function refreshFinder(driver) {
  await driver.until(openBackgroundMenu, FINDER);
  await driver.until(chooseMenuItem, 'Refresh');
}

// Renames the item `name` of the main Finder window to `to` through its item menu.
export async function renameThroughMenu(driver, name, to) {
  await driver.until(openItemMenu, [FINDER, name]);
  await driver.until(chooseMenuItem, 'Rename…');
  await driver.until(answerPrompt, to);
}

// The finished look read back from a running desktop, the same way in Chromium (a Playwright page) and
// in the real host (a WebDriver session): steps that put the desktop into a state (look_table.js), and
// a reading of each element's resolved style once nothing on the page is moving. Resolved values are
// compared rather than the sheet's text, since the minifier rewrites colours and tokens.
import { expect } from 'vitest';
import { pressKey, waitInPage } from './host_page.js';

// The most Tab presses a walk to one control may take; the desktop has fewer controls than this.
const MAX_TABS = 80;

// Runs in the page: the element, once it exists and no transition or animation is running on the
// page, with the viewport's size; null until then.
function settledStyle([selector, index, pseudo, property]) {
  const el = document.querySelectorAll(selector)[index];
  if (!el) return null;
  if (document.getAnimations().some((a) => a.playState === 'running')) return null;
  return {
    value: getComputedStyle(el, pseudo).getPropertyValue(property).trim(),
    viewport: { width: window.innerWidth, height: window.innerHeight },
  };
}

function centreOf([selector, index]) {
  const el = document.querySelectorAll(selector)[index];
  if (!el) return null;
  const rect = el.getBoundingClientRect();
  return { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) };
}

// The two engines behind one small set of calls. `read(fn, arg)` runs `fn` in the page (it may return
// a promise); `until(fn, arg, what)` waits until it returns something truthy and resolves to that.
export function chromiumUi(page) {
  return {
    engine: 'chromium',
    read: (fn, arg = null) => page.evaluate(fn, arg),
    async until(fn, arg = null) {
      return (await page.waitForFunction(fn, arg, { timeout: 30000 })).jsonValue();
    },
    click: (selector, index = 0) => page.locator(selector).nth(index).click(),
    hover: (selector, index = 0) => page.locator(selector).nth(index).hover(),
    press: (key) => page.keyboard.press(key),
    reducedMotion: (on) => page.emulateMedia({ reducedMotion: on ? 'reduce' : 'no-preference' }),
    viewportWidth: (width) => page.setViewportSize({ width, height: 900 }),
  };
}

// `d` is the host's desktop driver (tests/host/desktop_host.js), which clicks as WebDriver does.
export function hostUi(session, d) {
  const call = (fn) => `const done = arguments[arguments.length - 1];
    Promise.resolve((${fn})(arguments[0])).then(done, (error) => done({ pageError: String(error) }));`;
  const read = async (fn, arg = null) => {
    const value = await session.executeAsync(call(fn), [arg]);
    if (value && typeof value === 'object' && 'pageError' in value) throw new Error(value.pageError);
    return value;
  };
  return {
    engine: 'host',
    read,
    until: (fn, arg = null, what = String(fn)) =>
      waitInPage(session, `return (${fn})(arguments[0]);`, { args: [arg], what }),
    async click(selector, index = 0) {
      if (index === 0) return d.click(selector);
      const { x, y } = await read(centreOf, [selector, index]);
      await session.performActions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', x, y, duration: 0 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ]);
      return session.releaseActions();
    },
    async hover(selector, index = 0) {
      const point = await waitInPage(session, `return (${centreOf})(arguments[0]);`, {
        args: [[selector, index]],
        what: selector,
      });
      await d.pointerTo(point.x, point.y);
    },
    press: (key) => pressKey(session, key),
  };
}

// Opens a menu bar menu and chooses the item with that label. The item is pressed by script, so the
// pointer does not stay over the menu.
export async function chooseFromMenu(ui, buttonSelector, label) {
  await ui.click(buttonSelector);
  await ui.until(
    (wanted) => {
      const item = [...document.querySelectorAll('.ctx button')].find((b) => b.textContent === wanted);
      item?.click();
      return !!item;
    },
    label,
    `the menu item ${label}`,
  );
}

// Presses Tab until the focused element matches `selector`.
export async function tabTo(ui, selector) {
  for (let step = 0; step < MAX_TABS; step += 1) {
    if (await ui.read((s) => document.activeElement?.matches(s) ?? false, selector)) return;
    await ui.press('Tab');
  }
  throw new Error(`Tab did not reach ${selector} in ${MAX_TABS} presses`);
}

function expectedValue(row, viewport) {
  return typeof row.expected === 'function' ? row.expected(viewport) : row.expected;
}

function matches(expected, value) {
  return expected instanceof RegExp ? expected.test(value) : expected === value;
}

// Reads every row's resolved value, waiting for each to settle and for a while for it to reach the
// expected one (a class may change a frame after the step that causes it), and checks them all at
// once, so that one run names every value that differs.
export async function expectRows(ui, rows) {
  const seen = {};
  const wanted = {};
  for (const row of rows) {
    const args = [row.selector, row.index ?? 0, row.pseudo ?? null, row.property];
    let reading = null;
    for (let attempt = 0; attempt < 50; attempt += 1) {
      reading = await ui.until(settledStyle, args, `${row.selector} settled`);
      if (matches(expectedValue(row, reading.viewport), reading.value)) break;
      await ui.read(() => new Promise((resolve) => requestAnimationFrame(() => resolve(true))));
    }
    const expected = expectedValue(row, reading.viewport);
    seen[row.name] = matches(expected, reading.value) ? String(expected) : reading.value;
    wanted[row.name] = String(expected);
  }
  expect(seen).toEqual(wanted);
}

// The rows of `table` for one setup that this engine can check.
export function rowsOf(table, setup, engine) {
  return table.filter((row) => row.setup === setup && (row.engines ?? ['chromium', 'host']).includes(engine));
}

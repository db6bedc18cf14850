// Steps on the desktop inside the real host window, through WebKitWebDriver: clicks that count as the
// user's, typing into fields, frames, screenshots, and the sign-in through the form.
import { writeFileSync } from 'node:fs';
import { demoAccount } from '../support/auth.js';
import { eventually } from '../support/host.js';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export function desktopDriver(driver, session) {
  const call = async (method, suffix, body) => {
    const response = await fetch(`${driver.base}/session/${session.id}${suffix}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${suffix}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  };
  const find = async (selector) =>
    (await call('POST', '/element', { using: 'css selector', value: selector }))[ELEMENT];
  const js = (body, ...args) => session.execute(body, args);
  const until = (body, what, options = {}) => eventually(() => js(body), { what, ...options });
  const d = {
    js,
    until,
    // The desktop redraws parts of itself (the dock once the catalogue answers, the icons when the
    // drive changes), so an element found a moment ago may be gone: it is found again and clicked.
    async click(selector) {
      for (let attempt = 1; ; attempt += 1) {
        try {
          await call('POST', `/element/${await find(selector)}/click`, {});
          return;
        } catch (error) {
          if (attempt === 5 || !/stale element reference/.test(error.message)) throw error;
        }
      }
    },
    async type(selector, text) {
      const id = await find(selector);
      await call('POST', `/element/${id}/clear`, {});
      await call('POST', `/element/${id}/value`, { text });
    },
    // Frames by selector; null goes back to the page.
    // Moves the pointer (no button) to a point of the viewport.
    async pointerTo(x, y) {
      await call('POST', '/actions', {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [{ type: 'pointerMove', x, y, duration: 0 }],
          },
        ],
      });
    },
    async frame(selector) {
      const id = selector === null ? null : { [ELEMENT]: await find(selector) };
      await call('POST', '/frame', { id });
    },
    async screenshot(file) {
      writeFileSync(file, await session.screenshot());
    },
    async signIn(account = demoAccount) {
      await until('return !!document.querySelector("#le");', 'the sign-in screen');
      await d.type('#le', account.email);
      await d.type('#lp', account.password);
      await d.click('.lform button[type="submit"], .lform .btn.pri');
      await d.desktopReady();
    },
    desktopReady: () =>
      until(
        'return document.getElementById("live")?.textContent === "Desktop ready" && !!document.querySelector(".icons li");',
        'the desktop',
      ),
    // Opens a menu bar menu and chooses an item by its label.
    async choose(buttonSelector, label) {
      await d.click(buttonSelector);
      await until(
        `return [...document.querySelectorAll('.ctx button')].some((b) => b.textContent === ${JSON.stringify(label)});`,
        `the item ${label}`,
      );
      // Menu items act on any click; a script click avoids the pointer resting over the item.
      await js(
        `[...document.querySelectorAll('.ctx button')].find((b) => b.textContent === ${JSON.stringify(label)}).click();`,
      );
    },
    dockLabels: () =>
      js('return [...document.querySelectorAll(".dock-ul .dk")].map((b) => b.getAttribute("aria-label"));'),
  };
  return d;
}

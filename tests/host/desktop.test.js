// The desktop screen inside the real host window (WebKitGTK under Xvfb): menu bar, icons, dock, the
// app catalogue and its fallbacks, app windows, the partner hand-off and the host's answers to the app
// frames' permission requests.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { repoRoot, startUrl } from '../support/paths.js';
import { eventually } from '../support/host.js';
import { passwordGrant } from '../support/auth.js';
import { installRecordingOpener } from './navigation_recorder.js';
import { desktopDriver } from './desktop_host.js';
import { LONG_NAME, renameTopLevel, setSwitch, shapeDriveForIcons } from '../browser/desktop_page.js';
import { axeViolations } from '../support/axe.js';
import { pressKey } from '../support/host_page.js';
import { hostUi, tabTo } from '../support/look.js';
import { cutTitle, dockTipReport, titleReport, wholeTip } from '../support/layout_checks.js';
import { useHostSuite } from '../support/suite.js';

const axeSource = readFileSync(path.join(repoRoot, 'node_modules/axe-core/axe.min.js'), 'utf8');
const partnerOrigin = 'http://127.0.0.3:8787';

// Links the page hands to the system must not reach the developer's own browser.
const env = useHostSuite({
  devsuite: true,
  prepare: ({ host }) => installRecordingOpener(host.dirs),
  session: true,
});
let devsuite;
let session;
let d;

beforeAll(async () => {
  ({ devsuite, session } = env);
  // Scripts here, axe-core over the whole desktop among them, keep WebDriver's default limit of 30 s
  // rather than the suite's shorter one.
  await session.setTimeouts({ script: 30000 });
  d = desktopDriver(env.driver, session);
});

afterAll(() => {
  for (const name of ['catalogue', 'handoff']) if (devsuite) setSwitch(devsuite, name, null);
});

// The catalogue outlives a sign-out within one page load; `reload` starts the next sign-in on a fresh
// page, whose catalogue is empty until its own load settles.
async function signOutAndIn({ reload = false } = {}) {
  await d.choose('.mb-user', 'Sign out');
  await d.until('return !!document.querySelector("main.login");', 'the sign-in screen');
  if (reload) {
    await d.js('window.__beforeReload = true; location.reload();');
    await d.until('return !window.__beforeReload && !!document.querySelector("#le");', 'the reloaded page');
  }
  await d.signIn();
}

// On a busy machine the 4 s fallback can win against the site's script, so tests that need a catalogue
// take either list: both hold the apps used below. Once the launcher is mounted, a frame later this
// build's load has settled.
async function catalogueSettled() {
  await d.until(
    'return !!document.querySelector(".mb-apps vl-apps.vla-portal") && !!document.querySelector(".dock-ul [data-app=partner]");',
    'the catalogue',
  );
  await session.executeAsync(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)));',
  );
}
const builtInCatalogue = () =>
  d.until(
    'return !!document.querySelector(".dock-ul [data-app=store]") && !document.querySelector(".dock-ul [data-app=mail]");',
    'the built-in catalogue',
  );
const windowOpen = (title) =>
  d.until(
    `return [...document.querySelectorAll("#wins .win:not([hidden]) iframe")].some((f) => f.title === ${JSON.stringify(title)});`,
    `the ${title} window`,
  );

describe('the desktop in the host', () => {
  it('appears after sign-in with menu bar, icons and the site catalogue in the dock', async () => {
    expect(await session.currentUrl()).toBe(startUrl);
    await d.signIn();
    await catalogueSettled();
    expect(await d.js('return document.querySelector(".mb-app").textContent;')).toBe('Finder');
    expect(await d.js('return document.querySelector(".mb-user").textContent;')).toBe('D');
    const labels = await d.dockLabels();
    expect(labels[0]).toBe('Finder');
    expect(labels.at(-1)).toBe('Trash');
    expect(labels).toEqual(expect.arrayContaining(['Docs', 'PDF Tools', 'Sign', 'Partner']));
    expect(await d.js('return document.querySelector(".icons .di span").textContent;')).toBe('My Drive');
    await d.screenshot('/tmp/vl-desktop-host.png');
  });

  it('the Window menu: empty, then with a minimised app window that it restores', async () => {
    await d.choose('[data-m="window"]', 'No open windows');
    await d.click('.dock-ul [data-app="doc-editor"]');
    await windowOpen('Docs');
    expect(await d.js('return document.querySelector(".mb-app").textContent;')).toBe('Docs');
    await d.click('.dock-ul [data-app="doc-editor"]');
    await d.until('return document.querySelector("#wins .win").hidden;', 'the window minimised');
    await d.choose('[data-m="window"]', 'Docs');
    await windowOpen('Docs');
    await d.frame('iframe[title="Docs"]');
    expect(await d.until('return document.querySelector("h1")?.textContent;', 'the app page')).toBe(
      'Velmora Docs',
    );
    await d.frame(null);
  });

  it('the partner app receives the hand-off in its address fragment only', async () => {
    await d.click('.dock-ul [data-app="partner"]');
    const src = await d.until(
      'return document.querySelector("iframe[title=Partner]")?.getAttribute("src");',
      'the partner address',
    );
    const match = src.match(/^http:\/\/127\.0\.0\.3:8787\/auth-velmora\.html#vl_handoff=(.+)$/);
    expect(match).not.toBeNull();
    await d.frame('iframe[title="Partner"]');
    expect(
      await d.until(
        'return document.body.dataset.handoff === "signed-in" && document.getElementById("handoff-state").textContent;',
        'the partner page',
      ),
    ).toBe('Hand-off received: signed in with Velmora.');
    expect(await d.js('return location.hash;')).toBe('');
    await d.frame(null);
    expect(devsuite.output().includes(decodeURIComponent(match[1]))).toBe(false);
    await d.screenshot('/tmp/vl-desktop-host-partner.png');
  });

  it('grants the allow list to suite and partner frames and refuses the rest', async () => {
    // What the page's permission queries hear from the host.
    const state = (name) =>
      session.executeAsync(
        `const done = arguments[1]; navigator.permissions.query({ name: arguments[0] }).then((s) => done(s.state), (e) => done("error " + e.name));`,
        [name],
      );
    expect(await state('camera')).toBe('granted');
    expect(await state('microphone')).toBe('granted');

    // Text the suite page put on the clipboard, read by the partner frame of another origin: WebKit asks
    // the host, which grants clipboard reading to the partner.
    await d.js(`const b = document.createElement("button"); b.id = "copy-probe"; b.textContent = "copy";
      b.style.cssText = "position:fixed;left:8px;top:40px;z-index:99999;background:#fff;color:#000";
      b.onclick = () => navigator.clipboard.writeText("velmora clipboard probe"); document.body.append(b);`);
    await d.click('#copy-probe');
    await d.frame('iframe[title="Partner"]');
    await d.js(`const b = document.createElement("button"); b.id = "paste-probe"; b.textContent = "paste";
      b.style.cssText = "position:fixed;left:8px;top:8px;z-index:99";
      b.onclick = () => navigator.clipboard.readText().then((t) => (b.dataset.read = t), (e) => (b.dataset.read = "refused " + e.name));
      document.body.append(b);
      const n = document.createElement("button"); n.id = "notify-probe"; n.textContent = "notify";
      n.style.cssText = "position:fixed;left:80px;top:8px;z-index:99";
      n.onclick = () => Notification.requestPermission().then((p) => (n.dataset.answer = p));
      document.body.append(n);`);
    await d.click('#paste-probe');
    expect(
      await d.until('return document.getElementById("paste-probe").dataset.read;', 'the clipboard read'),
    ).toBe('velmora clipboard probe');
    await d.click('#notify-probe');
    expect(
      await d.until(
        'return document.getElementById("notify-probe").dataset.answer;',
        'the notification answer',
      ),
    ).toBe('denied');
    await d.frame(null);
    await d.js('document.getElementById("copy-probe").remove();');
  });

  it('axe finds nothing on the desktop with app windows open', async () => {
    await d.pointerTo(700, 300);
    await d.js(axeSource + '\nreturn true;');
    const violations = await session.executeAsync(
      'const done = arguments[0]; axe.run(document, { resultTypes: ["violations"] }).then((r) => done(r.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.html).join(" | "))), (e) => done(["axe failed: " + e]));',
    );
    expect(violations).toEqual([]);
  });

  it('a modified click on a launcher link is left to the link', async () => {
    await d.click('vl-apps .vla-btn');
    // The link's own listener sees whether the desktop took the click, then stops the navigation so
    // that the desktop stays in the view for the next tests.
    const result = await d.js(`const link = document.querySelector('vl-apps a[data-app="doc-editor"]');
      let taken = null;
      link.addEventListener("click", (e) => { taken = e.defaultPrevented; e.preventDefault(); }, { once: true });
      link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ctrlKey: true }));
      return [taken, [...document.querySelectorAll("#wins iframe")].filter((f) => f.title === "Docs").length];`);
    await d.click('vl-apps .vla-btn');
    expect(result).toEqual([false, 1]);
  });

  it('signed out and in twice, the dock is rebuilt as often as before for one window', async () => {
    const rebuildsForOneWindow = async () => {
      await catalogueSettled();
      await d.js(`document.querySelectorAll("#wins .win .wb-close").forEach((b) => b.click());
        window.__dockRebuilds = 0; new MutationObserver((records) => {
        window.__dockRebuilds += records.filter((r) => r.removedNodes.length).length;
      }).observe(document.querySelector(".dock-ul"), { childList: true });`);
      await d.click('.dock-ul [data-app="doc-editor"]');
      await windowOpen('Docs');
      await d.click('#wins .win .wb-close');
      await d.until('return !document.querySelector("#wins .win");', 'the window closed');
      return d.js('return window.__dockRebuilds;');
    };
    const once = await rebuildsForOneWindow();
    expect(once).toBeGreaterThan(0);
    await signOutAndIn();
    await signOutAndIn();
    expect(await rebuildsForOneWindow()).toBe(once);
  });
});

describe('names in the host', () => {
  const inPage = (fn, arg) => session.execute(`return (${fn})(arguments[0]);`, [arg]);
  const tipOf = (selector) =>
    eventually(() => inPage(dockTipReport, selector), { what: `the tip of ${selector}` });
  async function pointAt(selector) {
    const { x, y, width, height } = await d.js(
      `return document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect().toJSON();`,
    );
    await d.pointerTo(Math.round(x + width / 2), Math.round(y + height / 2));
  }

  it('the dock shows each name whole above its item, under the pointer and under keyboard focus', async () => {
    await catalogueSettled();
    for (const [selector, name] of [
      ['[data-id="finder"]', 'Finder'],
      ['[data-app="doc-editor"]', 'Docs'],
      ['[data-id="trash"]', 'Trash'],
    ]) {
      await pointAt(`.dock-ul ${selector}`);
      expect(await tipOf(`.dock-ul ${selector}`), name).toEqual(wholeTip(name));
    }
    // With an app's tip shown (its picture holds the app's initial), axe-core finds nothing.
    await pointAt('.dock-ul [data-app="doc-editor"]');
    await tipOf('.dock-ul [data-app="doc-editor"]');
    expect(await axeViolations(session)).toEqual([]);
    await d.pointerTo(700, 300);
    await d.js('document.querySelector(".menubar .mb-logo").focus();');
    await tabTo(hostUi(session, d), '.dock-ul [data-app="doc-editor"]');
    expect(await tipOf('.dock-ul [data-app="doc-editor"]')).toEqual(wholeTip('Docs'));
  });

  it('a long file name keeps its start in the menu bar, the title bar, the Window menu and a notice', async () => {
    await renameTopLevel(
      new URL(startUrl).origin,
      (await passwordGrant()).access_token,
      'Notes.txt',
      LONG_NAME,
    );
    await d.click('.dock-ul [data-id="finder"]');
    const item = `section[aria-labelledby="wt-finder"] .f-it[title="${LONG_NAME}"]`;
    await d.until(`return !!document.querySelector(${JSON.stringify(item)});`, 'the long name in the Finder');
    await d.click(item);
    await pressKey(session, 'Enter');
    const title = `${LONG_NAME} — Text Viewer`;
    await d.until(
      `return document.querySelector(".win.active .win-title")?.textContent === ${JSON.stringify(title)} && !!document.querySelector(".win.active .vw-txt");`,
      'the viewer',
    );
    expect(await inPage(titleReport, ['.menubar .mb-app'])).toEqual(cutTitle(title));
    expect(await inPage(titleReport, ['.win.active .win-title > span:last-child'])).toEqual(cutTitle(title));
    await d.click('.mb-menus [data-m="window"]');
    const index = await d.until(
      `const i = [...document.querySelectorAll(".ctx > *")].findIndex((b) => b.textContent === ${JSON.stringify(title)}); return i >= 0 && i + 1;`,
      'the Window menu',
    );
    expect(await inPage(titleReport, ['.ctx > *', index - 1])).toEqual(cutTitle(title));
    await pressKey(session, 'Escape');
    await d.click('.win.active .wb-close');
    await d.click(item);
    await pressKey(session, 'Delete');
    await d.until('return !!document.querySelector("#toast.show button");', 'the notice');
    expect(await inPage(titleReport, ['#toast > span'])).toEqual(cutTitle(`Moved “${LONG_NAME}” to Trash`));
    await d.click('#toast.show button');
    await d.until('return document.querySelector("#toast.show")?.textContent === "Restored";', 'the Undo');
    await d.click('.win.active .wb-close');
  });

  it('a starred folder wears a star on the desktop and says so in its name', async () => {
    const icons = await d.until(
      `const all = [...document.querySelectorAll(".icons .di[data-folder]")];
       return all.length && all.map((b) => [b.querySelector("span").textContent, b.getAttribute("aria-label"), !!b.querySelector(".star")]);`,
      'the folder icons',
    );
    // The seeded Documents folder is starred, the others are not.
    expect(icons).toContainEqual(['Documents', 'Documents, starred', true]);
    expect(icons.filter(([, , star]) => star)).toEqual([['Documents', 'Documents, starred', true]]);
  });
});

describe('fallbacks in the host', () => {
  it.each([['fail'], ['extra']])(
    'a catalogue script set to %s gives the built-in catalogue',
    async (mode) => {
      setSwitch(devsuite, 'catalogue', mode);
      await signOutAndIn({ reload: true });
      await builtInCatalogue();
      setSwitch(devsuite, 'catalogue', null);
    },
  );

  it('a catalogue script that never answers gives the built-in catalogue after 4 s', async () => {
    setSwitch(devsuite, 'catalogue', 'hang');
    await signOutAndIn({ reload: true });
    // Right after the desktop is ready the hung script has given nothing; a real wait ends it.
    expect(await d.dockLabels()).toEqual(['Finder', 'Trash']);
    await builtInCatalogue();
    setSwitch(devsuite, 'catalogue', null);
  });

  it.each([['fail'], ['empty']])(
    'a hand-off set to %s opens the partner app at its own address',
    async (mode) => {
      setSwitch(devsuite, 'handoff', mode);
      await signOutAndIn();
      await d.click('.dock-ul [data-app="partner"]');
      expect(
        await d.until(
          'return document.querySelector("iframe[title=Partner]")?.getAttribute("src");',
          'the partner address',
        ),
      ).toBe(`${partnerOrigin}/`);
      setSwitch(devsuite, 'handoff', null);
    },
  );

  it('shows stacks only for kinds present and "Folder 10" before "Folder 9"', async () => {
    await shapeDriveForIcons(new URL(startUrl).origin, (await passwordGrant()).access_token);
    await signOutAndIn();
    await d.until('return !!document.querySelector(".icons [data-folder]");', 'the folder icons');
    expect(
      await d.js('return [...document.querySelectorAll(".icons .di span")].map((s) => s.textContent);'),
    ).toEqual(['My Drive', 'Documents', 'Pictures', 'Folder 10', 'Folder 9']);
  });
});

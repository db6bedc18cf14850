// Context menus and menu-bar menus in real Chromium, by real pointer and keyboard events.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { useBrowserSuite } from '../support/suite.js';
import { rectOf } from '../support/harness.js';

// Pages opened through env.openHarness are closed after each test.
const env = useBrowserSuite({ harness: true });
let page;

// Wires the harness's #opener button to open a context menu (with a submenu) under it, as a view does
// for its "more" button; every action records its name in window.ran.
async function wireContextOpener(extra = {}) {
  await page.evaluate((extra) => {
    window.ran = [];
    const opener = document.getElementById('opener');
    opener.setAttribute('aria-haspopup', 'menu');
    opener.setAttribute('aria-expanded', 'false');
    const record = (name) => () => window.ran.push(name);
    const items = [
      { label: extra.firstLabel ?? 'Open', run: record('open') },
      { sep: true },
      { label: 'Locked', disabled: true, run: record('locked') },
      {
        label: extra.subLabel ?? 'Share',
        sub: [
          { label: 'Copy link', run: record('copy') },
          { label: 'Email', run: record('email') },
        ],
      },
      { label: 'Delete', run: record('delete') },
    ];
    opener.addEventListener('click', () => {
      const r = opener.getBoundingClientRect();
      window.vl.openContextMenu(r.left, r.bottom + 4, items, { anchor: opener, returnFocus: opener });
    });
  }, extra);
}

const focused = () =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el.id || el.textContent.replace('›', '');
  });

// Outside presses count from the turn after the menu opened. Chromium runs queued input before timers,
// so on a loaded machine a test's next press could otherwise arrive before that turn.
const nextTurn = () => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

const menuOpen = () => page.evaluate(() => document.querySelector('.ctx-layer') !== null);

describe('keyboard', () => {
  it('works from end to end by keyboard and returns the focus to the anchor', async () => {
    page = await env.openHarness();
    await wireContextOpener();
    await page.focus('#opener');
    await page.keyboard.press('Enter');
    expect(await page.getAttribute('#opener', 'aria-expanded')).toBe('true');
    expect(await focused()).toBe('Open');
    const path = [];
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp']) {
      await page.keyboard.press(key);
      path.push(await focused());
    }
    // The separator is skipped, the disabled item takes the focus, the ends wrap.
    expect(path).toEqual(['Locked', 'Share', 'Delete', 'Open', 'Delete', 'Share']);
    await page.keyboard.press('ArrowRight');
    expect(await focused()).toBe('Copy link');
    expect(await page.getAttribute('[data-level="0"] [data-i="3"]', 'aria-expanded')).toBe('true');
    await page.keyboard.press('ArrowUp');
    expect(await focused()).toBe('Email');
    await page.keyboard.press('ArrowLeft');
    expect(await focused()).toBe('Share');
    expect(await page.getAttribute('[data-level="0"] [data-i="3"]', 'aria-expanded')).toBe('false');
    expect(await page.$('[data-level="1"]')).toBeNull();
    // Enter on the disabled item does nothing and keeps the menu open.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    expect(await menuOpen()).toBe(true);
    expect(await page.evaluate(() => window.ran)).toEqual([]);
    // Escape from a submenu closes everything and hands the focus back to the anchor.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Escape');
    expect(await menuOpen()).toBe(false);
    expect(await focused()).toBe('opener');
    expect(await page.getAttribute('#opener', 'aria-expanded')).toBe('false');
    // Tab closes too; Enter on an item runs it.
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    expect(await menuOpen()).toBe(false);
    expect(await focused()).toBe('opener');
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => window.ran)).toEqual(['delete']);
    expect(await menuOpen()).toBe(false);
  });

  it('runs a menu-bar menu by keyboard and reopens it on a press of its anchor', async () => {
    page = await env.openHarness();
    await page.evaluate(() => {
      window.ran = [];
      const opener = document.getElementById('opener');
      opener.addEventListener('click', () =>
        window.vl.openMenuBarMenu(
          opener,
          [
            ['About', () => window.ran.push('about')],
            ['-', () => window.ran.push('never')],
            ['Sign Out', () => window.ran.push('out')],
          ],
          window.vl.html`<span>${'demo@example.test'}</span>`,
        ),
      );
    });
    await page.focus('#opener');
    await page.keyboard.press('Enter');
    const anchor = await rectOf(page, '#opener');
    const menu = await rectOf(page, '.ctx[data-level="0"]');
    // Hangs 4 px under the anchor, aligned with its left edge.
    expect(menu.left).toBeCloseTo(anchor.left, 1);
    expect(menu.top).toBeCloseTo(anchor.bottom + 4, 1);
    expect(await page.textContent('.menu-h')).toBe('demo@example.test');
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe('Sign Out');
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe('About');
    await page.keyboard.press('Escape');
    expect(await focused()).toBe('opener');
    // A press on the open menu's own anchor opens it afresh instead of closing it.
    await page.click('#opener');
    await page.click('#opener');
    expect(await menuOpen()).toBe(true);
    expect(await page.getAttribute('#opener', 'aria-expanded')).toBe('true');
    await page.click('.ctx button:has-text("Sign Out")');
    expect(await page.evaluate(() => window.ran)).toEqual(['out']);
    expect(await page.getAttribute('#opener', 'aria-expanded')).toBe('false');
  });
});

describe('pointer', () => {
  it('closes on a press outside without moving the focus back', async () => {
    page = await env.openHarness();
    await wireContextOpener();
    await page.click('#opener');
    expect(await menuOpen()).toBe(true);
    await nextTurn();
    await page.mouse.click(700, 300);
    expect(await menuOpen()).toBe(false);
    expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);
    expect(await page.getAttribute('#opener', 'aria-expanded')).toBe('false');
  });

  it('opens submenus on hover, keeps the menu on disabled items and separators, runs a click', async () => {
    page = await env.openHarness();
    await wireContextOpener();
    await page.click('#opener');
    await page.hover('[data-level="0"] [data-i="3"]');
    expect(await page.$('[data-level="1"]')).not.toBeNull();
    // The focus stays where it was when a submenu opens on hover.
    expect(await focused()).toBe('Open');
    const item = await rectOf(page, '[data-level="0"] [data-i="3"]');
    const sub = await rectOf(page, '[data-level="1"]');
    expect(sub.left).toBe(item.right - 2);
    expect(sub.top).toBe(Math.min(item.top - 5, 900 - sub.height - 4));
    await page.hover('[data-level="0"] [data-i="4"]');
    expect(await page.$('[data-level="1"]')).toBeNull();
    // Playwright refuses to click an aria-disabled element, so the press goes to its position.
    const locked = await rectOf(page, '[data-level="0"] [data-i="2"]');
    await page.mouse.click(locked.left + 20, locked.top + locked.height / 2);
    const sep = await rectOf(page, '[data-level="0"] hr');
    await page.mouse.click(sep.left + sep.width / 2, sep.top);
    expect(await menuOpen()).toBe(true);
    await page.hover('[data-level="0"] [data-i="3"]');
    await page.click('[data-level="1"] [data-i="1"]');
    expect(await page.evaluate(() => window.ran)).toEqual(['email']);
    expect(await menuOpen()).toBe(false);
  });

  it.each([
    ['bottom right', 1440, 900],
    ['top left', 0, 0],
    ['bottom left', 0, 900],
    ['top right', 1440, 0],
  ])('keeps a menu opened at the %s corner 4 px inside the viewport', async (_name, x, y) => {
    page = await env.openHarness();
    await page.evaluate(({ x, y }) => window.vl.openContextMenu(x, y, [{ label: 'One' }, { label: 'Two' }]), {
      x,
      y,
    });
    const r = await rectOf(page, '.ctx');
    expect(x === 0 ? r.left : 1440 - r.right).toBe(x === 0 ? 4 : 4);
    expect(y === 0 ? r.top : 900 - r.bottom).toBe(4);
  });

  it('closes the first menu when a second opens, without returning its focus', async () => {
    page = await env.openHarness();
    await wireContextOpener();
    await page.click('#opener');
    await page.evaluate(() => window.vl.openContextMenu(300, 300, [{ label: 'Second' }]));
    expect(await page.$$eval('.ctx-layer', (l) => l.length)).toBe(1);
    expect(await focused()).toBe('Second');
    expect(await page.getAttribute('#opener', 'aria-expanded')).toBe('false');
  });
});

describe('markup and accessibility', () => {
  it('shows markup in labels as text', async () => {
    page = await env.openHarness();
    const label = `<img src=x onerror="window.__pwned=1"> "A" & 'B'`;
    await wireContextOpener({ firstLabel: label, subLabel: label });
    await page.click('#opener');
    await page.hover('[data-level="0"] [data-i="3"]');
    expect(await page.$$eval('.ctx img', (imgs) => imgs.length)).toBe(0);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
    expect(await page.getByRole('menuitem', { name: label, exact: true }).count()).toBe(2);
  });

  it('shows where the keyboard focus is, on a disabled item too, apart from the item under the pointer', async () => {
    page = await env.openHarness();
    await wireContextOpener();
    await page.focus('#opener');
    await page.keyboard.press('Enter');
    const look = (selector) =>
      page.evaluate((sel) => {
        const s = getComputedStyle(sel ? document.querySelector(sel) : document.activeElement);
        return { background: s.backgroundColor, ring: s.boxShadow };
      }, selector);
    const ring = 'rgb(194, 65, 12) 0px 0px 0px 2px inset';
    expect(await look()).toEqual({ background: 'rgba(194, 65, 12, 0.12)', ring });
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe('Locked');
    expect(await look()).toEqual({ background: 'rgba(0, 0, 0, 0)', ring });
    // The pointer on another item draws that one in the full colour; the keyboard's keeps its ring.
    await page.getByRole('menuitem', { name: 'Delete', exact: true }).hover();
    expect(await look('.ctx button:hover')).toEqual({ background: 'rgb(194, 65, 12)', ring: 'none' });
    expect(await focused()).toBe('Locked');
    expect(await look()).toEqual({ background: 'rgba(0, 0, 0, 0)', ring });
  });

  it('passes axe-core with a menu and its submenu open', async () => {
    page = await env.openHarness();
    await wireContextOpener();
    await page.focus('#opener');
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');
    expect(await page.$('[data-level="1"]')).not.toBeNull();
    expect(await axeViolations(page)).toEqual([]);
  });

  it('passes axe-core with a menu-bar menu and its header', async () => {
    page = await env.openHarness();
    await page.evaluate(() =>
      window.vl.openMenuBarMenu(
        document.getElementById('opener'),
        [['About', () => {}]],
        window.vl.html`<span>${'Header'}</span>`,
      ),
    );
    expect(await axeViolations(page)).toEqual([]);
  });
});

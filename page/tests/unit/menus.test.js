import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { closeContextMenu, openContextMenu, openMenuBarMenu, resetMenusForTests } from '../../src/menus.js';
import { html } from '../../src/html.js';

function key(target, name, init = {}) {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

function level(n) {
  return document.querySelector(`.ctx[data-level="${n}"]`);
}

function focusedLabel() {
  return document.activeElement?.textContent.replace('›', '');
}

let ran;
function items() {
  ran = [];
  return [
    { label: 'Open', run: () => ran.push('open') },
    { sep: true },
    { label: 'Locked', disabled: true, run: () => ran.push('locked') },
    {
      label: 'Share',
      sub: [
        { label: 'Copy link', run: () => ran.push('copy') },
        { label: 'Email', run: () => ran.push('email') },
      ],
    },
    { label: 'Delete', run: () => ran.push('delete') },
  ];
}

beforeEach(() => {
  vi.useFakeTimers();
  window.happyDOM.setViewport({ width: 1440, height: 900 });
  document.body.innerHTML = '<button id="before">Before</button><button id="anchor">File</button>';
  document.getElementById('before').focus();
});

afterEach(() => {
  resetMenusForTests();
  vi.useRealTimers();
});

describe('building', () => {
  it('builds one layer with a level of buttons and separators and focuses the first button', () => {
    openContextMenu(100, 120, items());
    const layers = document.querySelectorAll('body > .ctx-layer');
    expect(layers).toHaveLength(1);
    const menu = level(0);
    expect(menu.getAttribute('role')).toBe('menu');
    expect(menu.parentElement).toBe(layers[0]);
    const children = [...menu.children].map((c) => [c.tagName, c.dataset.i ?? null]);
    expect(children).toEqual([
      ['BUTTON', '0'],
      ['HR', null],
      ['BUTTON', '2'],
      ['BUTTON', '3'],
      ['BUTTON', '4'],
    ]);
    const [open, locked, share] = menu.querySelectorAll('button');
    expect(open.type).toBe('button');
    expect(open.getAttribute('role')).toBe('menuitem');
    expect(open.hasAttribute('aria-disabled')).toBe(false);
    expect(locked.getAttribute('aria-disabled')).toBe('true');
    expect(share.getAttribute('aria-haspopup')).toBe('menu');
    expect(share.getAttribute('aria-expanded')).toBe('false');
    const arrow = share.querySelector('span.ctx-arr');
    expect(arrow.getAttribute('aria-hidden')).toBe('true');
    expect(arrow.textContent).toBe('›');
    expect(document.activeElement).toBe(open);
    expect(menu.style.left).toBe('100px');
    expect(menu.style.top).toBe('120px');
  });

  it('focuses the first button even when it is disabled', () => {
    openContextMenu(0, 0, [{ label: 'Nope', disabled: true }, { label: 'Yes' }]);
    expect(focusedLabel()).toBe('Nope');
  });

  it('places a level that has no layout yet with the estimated size inside the viewport', () => {
    // happy-dom lays nothing out: 220 wide and 32 per entry (5 entries = 160).
    openContextMenu(1440, 900, items());
    expect(level(0).style.left).toBe(`${1440 - 220 - 4}px`);
    expect(level(0).style.top).toBe(`${900 - 160 - 4}px`);
  });

  it('shows labels and markup as text and puts the header at the top of the first level', () => {
    const label = `<img src=x onerror="window.__pwned=1"> "A" & 'B'`;
    openContextMenu(10, 10, [{ label, sub: [{ label }] }], {
      header: html`<div class="menu-h"><b>${label}</b></div>`,
    });
    const menu = level(0);
    expect(menu.firstElementChild.className).toBe('menu-h');
    expect(menu.firstElementChild.textContent).toBe(label);
    expect(menu.querySelector('img')).toBeNull();
    expect(menu.querySelector('button').textContent).toBe(`${label}›`);
    key(document.activeElement, 'ArrowRight');
    expect(level(1).querySelector('img')).toBeNull();
    expect(level(1).querySelector('button').textContent).toBe(label);
    expect(level(1).querySelector('.menu-h')).toBeNull();
  });
});

describe('keyboard', () => {
  it('wraps with the arrows, skips separators and stops on disabled items', () => {
    openContextMenu(10, 10, items());
    const seen = [focusedLabel()];
    for (let i = 0; i < 4; i++) {
      key(document.activeElement, 'ArrowDown');
      seen.push(focusedLabel());
    }
    expect(seen).toEqual(['Open', 'Locked', 'Share', 'Delete', 'Open']);
    key(document.activeElement, 'ArrowUp');
    expect(focusedLabel()).toBe('Delete');
  });

  it('opens a submenu with ArrowRight and returns with ArrowLeft', () => {
    openContextMenu(10, 10, items());
    key(document.activeElement, 'ArrowDown');
    key(document.activeElement, 'ArrowDown');
    const share = document.activeElement;
    const event = key(share, 'ArrowRight');
    expect(event.defaultPrevented).toBe(true);
    expect(share.getAttribute('aria-expanded')).toBe('true');
    expect(level(1).getAttribute('role')).toBe('menu');
    expect(focusedLabel()).toBe('Copy link');
    key(document.activeElement, 'ArrowUp');
    expect(focusedLabel()).toBe('Email');
    key(document.activeElement, 'ArrowLeft');
    expect(level(1)).toBeNull();
    expect(document.activeElement).toBe(share);
    expect(share.getAttribute('aria-expanded')).toBe('false');
  });

  it('leaves ArrowRight on a plain item and ArrowLeft on the first level alone', () => {
    openContextMenu(10, 10, items());
    expect(key(document.activeElement, 'ArrowRight').defaultPrevented).toBe(false);
    expect(key(document.activeElement, 'ArrowLeft').defaultPrevented).toBe(false);
    expect(key(document.activeElement, 'a').defaultPrevented).toBe(false);
    expect(level(0)).not.toBeNull();
  });

  it.each(['Escape', 'Tab'])('%s in a submenu closes the whole menu and returns the focus', (name) => {
    const anchor = document.getElementById('anchor');
    openContextMenu(10, 10, items(), { returnFocus: anchor });
    key(document.activeElement, 'ArrowDown');
    key(document.activeElement, 'ArrowDown');
    key(document.activeElement, 'ArrowRight');
    const event = key(document.activeElement, name);
    expect(event.defaultPrevented).toBe(true);
    expect(document.querySelector('.ctx-layer')).toBeNull();
    expect(document.activeElement).toBe(anchor);
  });

  it('returns the focus to the element focused before opening when no returnFocus is given', () => {
    openContextMenu(10, 10, items());
    key(document.activeElement, 'Escape');
    expect(document.activeElement.id).toBe('before');
  });
});

describe('pointer', () => {
  it('runs an item after closing the menu, with the focus back where the menu was opened from', () => {
    let atRun;
    const list = [
      {
        label: 'Go',
        run: () =>
          (atRun = { layer: document.querySelector('.ctx-layer'), focus: document.activeElement.id }),
      },
    ];
    openContextMenu(10, 10, list);
    const bubbled = vi.fn();
    document.body.addEventListener('click', bubbled);
    level(0).querySelector('button').click();
    expect(atRun).toEqual({ layer: null, focus: 'before' });
    expect(bubbled).not.toHaveBeenCalled();
    expect(document.activeElement.id).toBe('before');
  });

  it('keeps the menu open on a disabled item, a separator and a submenu item', () => {
    openContextMenu(10, 10, items());
    const menu = level(0);
    menu.querySelector('[data-i="2"]').click();
    menu.querySelector('hr').click();
    expect(ran).toEqual([]);
    menu.querySelector('[data-i="3"]').click();
    expect(level(1)).not.toBeNull();
    expect(focusedLabel()).toBe('Copy link');
    level(1).querySelector('button').click();
    expect(ran).toEqual(['copy']);
    expect(document.querySelector('.ctx-layer')).toBeNull();
  });

  it('opens a submenu on hover without moving the focus and drops it on hover of a plain item', () => {
    openContextMenu(10, 10, items());
    const menu = level(0);
    const share = menu.querySelector('[data-i="3"]');
    share.dispatchEvent(new PointerEvent('pointerenter'));
    expect(level(1)).not.toBeNull();
    expect(share.getAttribute('aria-expanded')).toBe('true');
    expect(focusedLabel()).toBe('Open');
    menu.querySelector('[data-i="4"]').dispatchEvent(new PointerEvent('pointerenter'));
    expect(level(1)).toBeNull();
    expect(share.getAttribute('aria-expanded')).toBe('false');
  });

  it('swallows a throwing action and a rejected promise', async () => {
    vi.useRealTimers();
    openContextMenu(10, 10, [
      {
        label: 'Throw',
        run: () => {
          throw new Error('boom');
        },
      },
    ]);
    expect(() => level(0).querySelector('button').click()).not.toThrow();
    const rejected = vi.fn();
    process.on('unhandledRejection', rejected);
    openContextMenu(10, 10, [{ label: 'Reject', run: () => Promise.reject(new Error('no')) }]);
    level(0).querySelector('button').click();
    await new Promise((resolve) => setImmediate(resolve));
    process.off('unhandledRejection', rejected);
    expect(rejected).not.toHaveBeenCalled();
  });

  it('closes on a press outside only after the opening turn, without moving the focus', () => {
    openContextMenu(10, 10, items());
    const outside = document.getElementById('before');
    outside.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(level(0)).not.toBeNull();
    vi.advanceTimersByTime(0);
    level(0)
      .querySelector('button')
      .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(level(0)).not.toBeNull();
    outside.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(document.querySelector('.ctx-layer')).toBeNull();
    // The focus is not handed back to the element that had it before the menu opened.
    expect(document.activeElement).not.toBe(outside);
  });
});

describe('one menu at a time', () => {
  it('closes the first menu without returning its focus when a second opens', () => {
    const anchor = document.getElementById('anchor');
    openContextMenu(10, 10, items(), { anchor });
    expect(anchor.getAttribute('aria-expanded')).toBe('true');
    openContextMenu(20, 20, [{ label: 'Second' }]);
    expect(document.querySelectorAll('.ctx-layer')).toHaveLength(1);
    expect(anchor.getAttribute('aria-expanded')).toBe('false');
    expect(focusedLabel()).toBe('Second');
  });

  it('closeContextMenu closes without returning the focus and is safe with nothing open', () => {
    openContextMenu(10, 10, items());
    closeContextMenu();
    expect(document.querySelector('.ctx-layer')).toBeNull();
    expect(document.activeElement.id).not.toBe('before');
    expect(() => closeContextMenu()).not.toThrow();
  });
});

describe('menu-bar menus', () => {
  it('opens under the anchor with a header, separators and focus back to the anchor', () => {
    const anchor = document.getElementById('anchor');
    anchor.getBoundingClientRect = () => ({
      left: 60,
      right: 100,
      top: 3,
      bottom: 27,
      width: 40,
      height: 24,
    });
    const run = vi.fn();
    openMenuBarMenu(
      anchor,
      [
        ['New', run],
        ['-', () => {}],
        ['Quit <now>', run],
      ],
      html`<span>${'Signed in <as> "me"'}</span>`,
    );
    const menu = level(0);
    expect(menu.style.left).toBe('60px');
    expect(menu.style.top).toBe('31px');
    expect(menu.firstElementChild.outerHTML).toBe(
      '<div class="menu-h"><span>Signed in &lt;as&gt; "me"</span></div>',
    );
    expect([...menu.children].map((c) => c.tagName)).toEqual(['DIV', 'BUTTON', 'HR', 'BUTTON']);
    expect(menu.querySelectorAll('button')[1].textContent).toBe('Quit <now>');
    expect(anchor.getAttribute('aria-expanded')).toBe('true');
    key(document.activeElement, 'Escape');
    expect(document.activeElement).toBe(anchor);
    expect(anchor.getAttribute('aria-expanded')).toBe('false');
  });

  // A header handed over as a plain string was never escaped by the html tag, so it is shown as text.
  it.each([
    ['a context menu', (header) => openContextMenu(10, 10, [{ label: 'One' }], { header })],
    [
      'a menu-bar menu',
      (header) => openMenuBarMenu(document.getElementById('anchor'), [['One', () => {}]], header),
    ],
  ])('shows a plain-string header of %s as text', (_name, open) => {
    const header = '<img src=x onerror="window.__pwned=1"><b>bold</b>';
    open(header);
    const menu = level(0);
    expect(menu.querySelector('img, b')).toBeNull();
    expect(menu.textContent.startsWith(header)).toBe(true);
  });

  it('has no header without header markup, and a press on the anchor is not outside', () => {
    const anchor = document.getElementById('anchor');
    openMenuBarMenu(anchor, [['One', () => {}]]);
    expect(level(0).querySelector('.menu-h')).toBeNull();
    vi.advanceTimersByTime(0);
    anchor.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(level(0)).not.toBeNull();
  });
});

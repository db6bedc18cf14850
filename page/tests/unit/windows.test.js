import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { html, setMarkup } from '../../src/html.js';
import {
  activeWindowTitle,
  closeAllWindows,
  listWindows,
  minimizeWindow,
  onWindowsChanged,
  openWindow,
  resetWindowsForTests,
  restoreWindow,
  titleIdFor,
  toggleWindow,
  topWindow,
  windowTitleText,
} from '../../src/windows.js';

function body(text = 'content') {
  const el = document.createElement('div');
  setMarkup(
    el,
    html`<p>${text}</p><input class="field" /><textarea></textarea><select><option>a</option></select><button type="button" class="inner">Go</button>`,
  );
  return el;
}

function open(id, extra = {}) {
  return openWindow({ id, title: id.toUpperCase(), body: body(), ...extra });
}

function box(record) {
  const s = record.el.style;
  return { left: s.left, top: s.top, width: s.width, height: s.height };
}

function press(target, key, init = {}) {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  window.happyDOM.setViewport({ width: 1440, height: 900 });
  document.body.innerHTML = '<div id="wins"></div>';
  resetWindowsForTests();
});

afterEach(() => resetWindowsForTests());

describe('opening', () => {
  it('builds the window structure with a title id and escaped labels', () => {
    const w = openWindow({ id: 'finder-2', title: 'Docs', body: body() });
    const el = w.el;
    expect(el.tagName).toBe('SECTION');
    expect(el.className).toBe('win active');
    expect(el.getAttribute('role')).toBe('dialog');
    expect(el.getAttribute('aria-modal')).toBe('false');
    expect(el.getAttribute('aria-labelledby')).toBe('wt-finder-2');
    expect(el.tabIndex).toBe(-1);
    expect(el.parentElement.id).toBe('wins');
    const buttons = [...el.querySelectorAll('.win-bar > .win-btns > button')];
    expect(buttons.map((b) => [b.className, b.type, b.getAttribute('aria-label')])).toEqual([
      ['wb wb-close', 'button', 'Close Docs'],
      ['wb wb-min', 'button', 'Minimize Docs'],
      ['wb wb-max', 'button', 'Maximize Docs'],
    ]);
    expect(buttons[2].getAttribute('aria-pressed')).toBe('false');
    const h2 = el.querySelector('.win-bar > h2.win-title');
    expect(h2.id).toBe('wt-finder-2');
    expect(h2.textContent).toBe('Docs');
    expect(el.querySelector('.win-bar > span.win-sp')).not.toBeNull();
    expect(el.querySelector(':scope > .win-body > div > p').textContent).toBe('content');
    expect(el.querySelector(':scope > .win-rs').getAttribute('aria-hidden')).toBe('true');
    expect(w.minimized).toBe(false);
  });

  it.each([
    ['finder-2', 'wt-finder-2'],
    ['view-pdf-a1b2', 'wt-view-pdf-a1b2'],
    ['app-my app/<x>', 'wt-app-myappx'],
    ['ünï_cødé.1', 'wt-ncd1'],
  ])('title id of %s is %s', (id, expected) => {
    expect(titleIdFor(id)).toBe(expected);
  });

  it('shows markup in a title as text, in the heading and in every label', () => {
    const title = `<img src=x onerror="window.__pwned=1"> "quotes" & 'ticks'`;
    const w = openWindow({ id: 'x', title, body: body() });
    expect(w.el.querySelector('img')).toBeNull();
    expect(w.el.querySelector('.win-title').textContent).toBe(title);
    expect(w.el.querySelector('.wb-close').getAttribute('aria-label')).toBe(`Close ${title}`);
    expect(w.el.querySelector('.wb-min').getAttribute('aria-label')).toBe(`Minimize ${title}`);
    expect(w.el.querySelector('.wb-max').getAttribute('aria-label')).toBe(`Maximize ${title}`);
    expect(activeWindowTitle()).toBe(title);
  });

  it('puts the icon markup before the title span and reads the title from the span alone', () => {
    const icon = '<span class="wt-ic"><span class="vla-ico">N</span></span>';
    const w = openWindow({ id: 'app-notes', title: 'Notes', icon, body: body() });
    const h2 = w.el.querySelector('.win-title');
    expect(h2.firstElementChild.className).toBe('wt-ic');
    expect(h2.textContent).toBe('NNotes');
    expect(activeWindowTitle()).toBe('Notes');
    expect(windowTitleText(w)).toBe('Notes');
  });

  it('keeps the title span outside a malformed icon', () => {
    const w = openWindow({ id: 'app-bad', title: 'Bad', icon: '<span class="wt-ic"><b>B', body: body() });
    expect(activeWindowTitle()).toBe('Bad');
    w.title('Renamed');
    expect(w.el.querySelector('.wt-ic').textContent).toBe('B');
    expect(activeWindowTitle()).toBe('Renamed');
  });

  it('sizes from the viewport and cascades new windows, reused ids do not advance the cascade', () => {
    const expected = [
      [200, 70],
      [228, 98],
      [256, 126],
      [284, 154],
      [312, 182],
      [340, 210],
    ];
    const records = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => open(id));
    expect(records.map((r) => [parseInt(r.el.style.left), parseInt(r.el.style.top)])).toEqual(expected);
    // Reopening an existing id brings it back without creating or moving anything.
    expect(open('b')).toBe(records[1]);
    expect(listWindows()).toHaveLength(6);
    const seventh = open('g');
    expect(box(seventh)).toEqual({ left: '200px', top: '70px', width: '900px', height: '580px' });
  });

  it('uses the preferred size, shrunk to the viewport', () => {
    expect(box(open('a', { w: 980, h: 600 }))).toEqual({
      left: '160px',
      top: '70px',
      width: '980px',
      height: '600px',
    });
    window.happyDOM.setViewport({ width: 800, height: 600 });
    resetWindowsForTests();
    expect(box(open('b'))).toEqual({ left: '12px', top: '70px', width: '760px', height: '460px' });
  });

  it('reuses a minimised window: shown again where it was, in front and active, options ignored', () => {
    const finder = open('finder');
    const other = open('other');
    minimizeWindow(finder);
    const before = box(finder);
    const again = openWindow({ id: 'finder', title: 'New title', body: body('new'), w: 400, h: 300 });
    expect(again).toBe(finder);
    expect(finder.minimized).toBe(false);
    expect(finder.el.hidden).toBe(false);
    expect(box(finder)).toEqual(before);
    expect(finder.el.classList.contains('active')).toBe(true);
    expect(other.el.classList.contains('active')).toBe(false);
    expect(Number(finder.el.style.zIndex)).toBeGreaterThan(Number(other.el.style.zIndex));
    expect(activeWindowTitle()).toBe('FINDER');
    expect(finder.el.querySelector('.win-body').textContent).toContain('content');
    // The next new window takes the third slot: the reuse did not count.
    expect(parseInt(open('third').el.style.left)).toBe(256);
  });
});

describe('focus and stacking', () => {
  it('gives the first focused window z-index 11 and only ever grows', () => {
    const a = open('a');
    expect(a.el.style.zIndex).toBe('11');
    const b = open('b');
    expect(b.el.style.zIndex).toBe('12');
    a.focus();
    expect(a.el.style.zIndex).toBe('13');
    expect(document.querySelectorAll('.win.active')).toHaveLength(1);
    expect(a.el.classList.contains('active')).toBe(true);
    closeAllWindows();
    expect(open('c').el.style.zIndex).toBe('14');
  });

  it('focuses the window element unless the focus is already inside it', () => {
    const a = open('a');
    expect(document.activeElement).toBe(a.el);
    const input = a.el.querySelector('.field');
    input.focus();
    a.focus();
    expect(document.activeElement).toBe(input);
  });

  it('brings a window to the front on a press anywhere inside it, before the content sees it', () => {
    const a = open('a');
    const b = open('b');
    let activeWhenContentSawIt = null;
    const inner = a.el.querySelector('.inner');
    inner.addEventListener('pointerdown', () => {
      activeWhenContentSawIt = a.el.classList.contains('active');
    });
    inner.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
    expect(activeWhenContentSawIt).toBe(true);
    expect(b.el.classList.contains('active')).toBe(false);
  });
});

describe('closing, minimising and toggling', () => {
  it('closes the active window and activates the highest shown window', () => {
    const onClose = vi.fn();
    const a = open('a');
    const b = open('b');
    const c = open('c', { onClose });
    b.focus();
    a.focus();
    minimizeWindow(b);
    a.close();
    // b is minimised, so c (above nothing else that is shown) takes the role.
    expect(c.el.classList.contains('active')).toBe(true);
    expect(document.getElementById('wins').contains(a.el)).toBe(false);
    expect(listWindows().map((r) => r.id)).toEqual(['b', 'c']);
    c.close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(activeWindowTitle()).toBe('');
    expect(topWindow()).toBeUndefined();
  });

  it('picks the highest z-index among shown windows for topWindow', () => {
    const a = open('a');
    const b = open('b');
    open('c');
    b.focus();
    a.focus();
    expect(topWindow()).toBe(a);
    minimizeWindow(a);
    expect(topWindow()).toBe(b);
  });

  it('hides a minimised window and leaves no active window when it was the last shown', () => {
    const a = open('a');
    minimizeWindow(a);
    expect(a.minimized).toBe(true);
    expect(a.el.hidden).toBe(true);
    expect(a.el.classList.contains('active')).toBe(false);
    expect(activeWindowTitle()).toBe('');
    expect(topWindow()).toBeUndefined();
    restoreWindow(a);
    expect(a.el.hidden).toBe(false);
    expect(a.el.classList.contains('active')).toBe(true);
  });

  it('keeps a maximised window maximised across minimise and restore', () => {
    const a = open('a');
    a.el.querySelector('.wb-max').click();
    minimizeWindow(a);
    restoreWindow(a);
    expect(a.el.classList.contains('max')).toBe(true);
  });

  it('toggles: unknown id false, active minimises, inactive focuses, minimised restores', () => {
    const a = open('a');
    const b = open('b');
    expect(toggleWindow('nope')).toBe(false);
    expect(toggleWindow('b')).toBe(true);
    expect(b.minimized).toBe(true);
    expect(a.el.classList.contains('active')).toBe(true);
    expect(toggleWindow('b')).toBe(true);
    expect(b.minimized).toBe(false);
    expect(b.el.classList.contains('active')).toBe(true);
    expect(toggleWindow('a')).toBe(true);
    expect(a.minimized).toBe(false);
    expect(a.el.classList.contains('active')).toBe(true);
  });

  it("closes every window, running each window's own close once", () => {
    const closed = [];
    const listener = vi.fn();
    open('a', { onClose: () => closed.push('a') });
    open('b', { onClose: () => closed.push('b') });
    open('c', { onClose: () => closed.push(listWindows().length) });
    onWindowsChanged(listener);
    closeAllWindows();
    // Each close runs once its window is out of the registry; the listeners hear of it once.
    expect(closed).toEqual(['a', 'b', 0]);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(listWindows()).toEqual([]);
    expect(document.querySelectorAll('.win')).toHaveLength(0);
    // The cascade counter was not reset: the next window takes the fourth slot.
    expect(open('d').el.style.left).toBe('284px');
  });

  it("runs a window's own close while its element is still in the page, and takes it out even when the close fails", () => {
    const seen = [];
    const a = open('a', { onClose: () => seen.push(a.el.isConnected) });
    const b = open('b', {
      onClose: () => {
        throw new Error('close failed');
      },
    });
    a.close();
    expect(seen).toEqual([true]);
    expect(a.el.isConnected).toBe(false);
    expect(() => b.close()).toThrow('close failed');
    expect(b.el.isConnected).toBe(false);
    expect(listWindows()).toEqual([]);
  });

  it('ignores a second close of the same record', () => {
    const onClose = vi.fn();
    const a = open('a', { onClose });
    a.close();
    a.close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('change listeners', () => {
  it('run after focus, minimise and close, in registration order, not after maximise, retitle or moves', () => {
    const calls = [];
    onWindowsChanged(() => calls.push('first'));
    onWindowsChanged(() => calls.push('second'));
    const a = open('a');
    expect(calls).toEqual(['first', 'second']);
    calls.length = 0;
    a.el.querySelector('.wb-max').click();
    a.title('Other');
    press(a.el, 'ArrowRight', { altKey: true });
    expect(calls).toEqual([]);
    minimizeWindow(a);
    expect(calls).toEqual(['first', 'second']);
    calls.length = 0;
    open('b').close();
    // Opening focuses (one call), closing notifies (one call).
    expect(calls).toEqual(['first', 'second', 'first', 'second']);
  });

  it('sees the new state when called after a close', () => {
    const a = open('a');
    let seen;
    onWindowsChanged(() => {
      seen = listWindows().map((r) => r.id);
    });
    a.close();
    expect(seen).toEqual([]);
  });
});

describe('title bar buttons and maximise', () => {
  it('toggles max and aria-pressed from the button and from a double-click on the bar', () => {
    const a = open('a');
    const max = a.el.querySelector('.wb-max');
    max.click();
    expect(a.el.classList.contains('max')).toBe(true);
    expect(max.getAttribute('aria-pressed')).toBe('true');
    a.el.querySelector('.win-title').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect(a.el.classList.contains('max')).toBe(false);
    expect(max.getAttribute('aria-pressed')).toBe('false');
    expect(a.el.style.left).toBe('200px');
  });

  it('does not toggle maximise on a double-click of a title-bar button', () => {
    const a = open('a');
    a.el.querySelector('.wb-min').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect(a.el.classList.contains('max')).toBe(false);
  });

  it('closes and minimises from the buttons', () => {
    const a = open('a');
    const b = open('b');
    b.el.querySelector('.wb-min').click();
    expect(b.minimized).toBe(true);
    a.el.querySelector('.wb-close').click();
    expect(listWindows()).toEqual([b]);
  });
});

describe('keys', () => {
  it.each([
    ['the window itself', (w) => w.el, true],
    ['a button inside', (w) => w.el.querySelector('.inner'), true],
    ['a text field', (w) => w.el.querySelector('.field'), false],
    ['a textarea', (w) => w.el.querySelector('textarea'), false],
    ['a select', (w) => w.el.querySelector('select'), false],
  ])('Escape on %s closes: %s', (_name, target, closes) => {
    const w = open('a');
    const event = press(target(w), 'Escape');
    expect(listWindows().length === 0).toBe(closes);
    expect(event.defaultPrevented).toBe(closes);
  });

  it('moves by Alt+Arrow and resizes by Alt+Shift+Arrow', () => {
    const w = open('a');
    // happy-dom lays nothing out; the on-screen rectangle is stubbed to the inline geometry.
    w.el.getBoundingClientRect = () => ({
      left: parseInt(w.el.style.left),
      top: parseInt(w.el.style.top),
      width: parseInt(w.el.style.width),
      height: parseInt(w.el.style.height),
    });
    const event = press(w.el, 'ArrowLeft', { altKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(w.el.style.left).toBe('180px');
    press(w.el, 'ArrowDown', { altKey: true });
    expect(w.el.style.top).toBe('90px');
    press(w.el, 'ArrowRight', { altKey: true, shiftKey: true });
    expect(box(w)).toEqual({ left: '180px', top: '90px', width: '920px', height: '580px' });
    press(w.el, 'ArrowUp', { altKey: true, shiftKey: true });
    expect(w.el.style.height).toBe('560px');
    // Without Alt nothing happens.
    expect(press(w.el, 'ArrowLeft').defaultPrevented).toBe(false);
    expect(w.el.style.left).toBe('180px');
  });
});

describe('drags', () => {
  function pointer(target, type, init = {}) {
    target.dispatchEvent(
      new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, pointerId: 1, ...init }),
    );
  }

  it.each(['pointerup', 'pointercancel'])(
    '%s ends a title-bar drag and takes the dragging class away',
    (end) => {
      const w = open('a');
      const bar = w.el.querySelector('.win-title');
      pointer(bar, 'pointerdown', { clientX: 300, clientY: 80 });
      expect(document.body.classList.contains('dragging')).toBe(true);
      pointer(bar, end, { clientX: 300, clientY: 80 });
      expect(document.body.classList.contains('dragging')).toBe(false);
    },
  );

  it('ignores presses of other buttons than the primary one', () => {
    const w = open('a');
    pointer(w.el.querySelector('.win-title'), 'pointerdown', { button: 2 });
    expect(document.body.classList.contains('dragging')).toBe(false);
  });

  it('ends a drag when the window closes during it', () => {
    const w = open('a');
    pointer(w.el.querySelector('.win-rs'), 'pointerdown');
    expect(document.body.classList.contains('dragging')).toBe(true);
    closeAllWindows();
    expect(document.body.classList.contains('dragging')).toBe(false);
  });
});

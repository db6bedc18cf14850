import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  canTakeFocus,
  focusFirstOf,
  focusIsLost,
  resetFocusForTests,
  setFocusHome,
  watchFocusLoss,
} from '../../src/focus.js';
import { openContextMenu, openMenuBarMenu, resetMenusForTests } from '../../src/menus.js';
import { promptText } from '../../src/prompt.js';
import { minimizeWindow, openWindow, resetWindowsForTests } from '../../src/windows.js';
import { resetToastForTests, showToast } from '../../src/toast.js';

const $ = (selector) => document.querySelector(selector);
const focusedId = () => document.activeElement?.id || document.activeElement?.tagName;

function windowBody(id) {
  const body = document.createElement('div');
  const button = document.createElement('button');
  button.id = `${id}-button`;
  button.textContent = `${id} button`;
  body.append(button);
  return body;
}

function open(id) {
  return openWindow({ id, title: id, body: windowBody(id) });
}

beforeEach(() => {
  document.body.innerHTML = `<header><button id="menu-button">File</button></header>
    <main><ul id="list"><li><button id="a">A</button></li><li><button id="b">B</button></li>
    <li><button id="c">C</button></li></ul><div id="wins"></div></main>
    <nav><button id="dock">Finder</button></nav>`;
  resetFocusForTests();
  resetMenusForTests();
  resetWindowsForTests();
  resetToastForTests();
  setFocusHome(() => $('#menu-button'));
});

afterEach(() => {
  resetFocusForTests();
  resetMenusForTests();
  resetWindowsForTests();
  resetToastForTests();
  for (const dialog of document.querySelectorAll('dialog')) dialog.remove();
});

describe('canTakeFocus and focusFirstOf', () => {
  it.each([
    ['a button in the page', () => $('#a'), true],
    ['nothing', () => null, false],
    ['the body', () => document.body, false],
    ['a removed button', () => $('#a').parentElement.removeChild($('#a')), false],
    [
      'a button inside a hidden part',
      () => {
        $('#list').hidden = true;
        return $('#a');
      },
      false,
    ],
    [
      'a button inside an inert part',
      () => {
        $('#list').setAttribute('inert', '');
        return $('#a');
      },
      false,
    ],
    ['a disabled button', () => Object.assign($('#a'), { disabled: true }), false],
  ])('%s: %s', (_name, pick, expected) => {
    expect(canTakeFocus(pick())).toBe(expected);
  });

  it('focuses the first candidate that can take the focus, then the home control', () => {
    const gone = document.createElement('button');
    expect(focusFirstOf(gone, () => null, $('#b'))).toBe($('#b'));
    expect(focusedId()).toBe('b');
    expect(focusFirstOf(gone)).toBe($('#menu-button'));
    setFocusHome(() => null);
    document.body.focus();
    expect(focusFirstOf(gone)).toBeNull();
    expect(focusIsLost()).toBe(true);
  });
});

describe('a menu whose action ran', () => {
  it('gives the focus back to the menu-bar button before the action runs', () => {
    const anchor = $('#menu-button');
    anchor.focus();
    let focusAtRun = null;
    openMenuBarMenu(anchor, [['About', () => (focusAtRun = focusedId())]]);
    expect(focusedId()).not.toBe('menu-button');
    $('.ctx button').click();
    expect(focusAtRun).toBe('menu-button');
    expect(focusedId()).toBe('menu-button');
  });

  it('hands the focus to the prompt its action opens, and the prompt hands it back to the opener', async () => {
    $('#b').focus();
    let answer;
    openContextMenu(10, 10, [{ label: 'Rename…', run: () => (answer = promptText('Rename “B”', 'B')) }]);
    $('.ctx button').click();
    expect(focusedId()).toBe('dlg-i');
    $('.dlg-c').click();
    expect(await answer).toBeNull();
    expect($('dialog')).toBeNull();
    expect(focusedId()).toBe('b');
  });

  it('falls back on the home control when the opener is gone once the prompt closes', async () => {
    $('#b').focus();
    let answer;
    openContextMenu(10, 10, [{ label: 'Rename…', run: () => (answer = promptText('Rename', 'B')) }]);
    $('.ctx button').click();
    $('#b').remove();
    $('form').requestSubmit();
    expect(await answer).toBe('B');
    expect(focusedId()).toBe('menu-button');
  });

  it('with Escape returns the focus to the home control when the opener has gone meanwhile', () => {
    $('#c').focus();
    openContextMenu(10, 10, [{ label: 'One' }]);
    $('#c').remove();
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(focusedId()).toBe('menu-button');
  });
});

describe('a window that held the focus', () => {
  it('gives it back on close to the control outside the windows it was opened from', () => {
    $('#dock').focus();
    const win = open('finder');
    $('#finder-button').focus();
    win.close();
    expect(focusedId()).toBe('dock');
  });

  it('gives it back to the control in the window below, which becomes active', () => {
    const finder = open('finder');
    $('#finder-button').focus();
    const viewer = open('viewer');
    expect(viewer.el.contains(document.activeElement)).toBe(true);
    viewer.close();
    expect(focusedId()).toBe('finder-button');
    expect(finder.el.classList.contains('active')).toBe(true);
  });

  it('activates the window in front when the control it came from is in a window further down', () => {
    const first = open('first');
    $('#first-button').focus();
    const second = open('second');
    const third = open('third');
    second.focus();
    second.close();
    // The stacking rule holds: the third window is in front, so it takes the focus, not the first.
    expect(document.activeElement).toBe(third.el);
    expect(third.el.classList.contains('active')).toBe(true);
    expect(first.el.classList.contains('active')).toBe(false);
  });

  it('goes to the window in front when its origin has left the page', () => {
    const finder = open('finder');
    $('#a').focus();
    const viewer = open('viewer');
    $('#a').remove();
    viewer.close();
    expect(document.activeElement).toBe(finder.el);
  });

  it('goes to the home control when no window and no origin is left', () => {
    document.body.focus();
    const win = open('finder');
    win.close();
    expect(focusedId()).toBe('menu-button');
  });

  it('hands the focus back when minimised, as on close', () => {
    $('#dock').focus();
    const win = open('finder');
    minimizeWindow(win);
    expect(focusedId()).toBe('dock');
  });

  it('leaves the focus alone when a window that did not hold it closes', () => {
    const back = open('back');
    open('front');
    $('#dock').focus();
    back.close();
    // The window in front is focused as before: the window rules still hold for it.
    expect(document.querySelector('.win.active')).not.toBeNull();
  });
});

describe('a toast that held the focus', () => {
  it('gives it to the window in front when the next notice drops its Undo button', () => {
    const finder = open('finder');
    showToast('Moved “a” to Trash', false, { label: 'Undo', run: () => {} });
    $('#toast button').focus();
    showToast('Restored');
    expect(document.activeElement).toBe(finder.el);
  });

  it('gives it away before running the action, so that the hidden toast never holds it', () => {
    const run = vi.fn(() => focusedId());
    showToast('Moved “a” to Trash', false, { label: 'Undo', run });
    $('#toast button').focus();
    $('#toast button').click();
    expect(run).toHaveReturnedWith('menu-button');
    expect($('#toast').classList.contains('show')).toBe(false);
  });

  it('stays shown while the focus is on its button and hides once the focus leaves', () => {
    vi.useFakeTimers();
    try {
      showToast('Moved “a” to Trash', false, { label: 'Undo', run: () => {} });
      $('#toast button').focus();
      vi.advanceTimersByTime(7000);
      expect($('#toast').classList.contains('show')).toBe(true);
      $('#a').focus();
      expect($('#toast').classList.contains('show')).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the watch for a focused control that leaves the page', () => {
  it.each([
    ['the next item', 'b', 'c'],
    ['the previous item when the last one goes', 'c', 'b'],
  ])('moves the focus to %s', async (_name, removed, expected) => {
    watchFocusLoss();
    $(`#${removed}`).focus();
    $(`#${removed}`).parentElement.remove();
    await vi.waitFor(() => expect(focusedId()).toBe(expected));
  });

  it('moves the focus to the next control after a list that went as a whole', async () => {
    watchFocusLoss();
    $('#a').focus();
    $('#list').remove();
    await vi.waitFor(() => expect(focusedId()).toBe('dock'));
  });

  it('moves the focus to the home control when everything around the control went', async () => {
    const home = document.createElement('button');
    home.id = 'home';
    setFocusHome(() => home);
    watchFocusLoss();
    $('#a').focus();
    document.body.replaceChildren(home);
    await vi.waitFor(() => expect(focusedId()).toBe('home'));
  });

  it('leaves a focus that moved on by itself alone', async () => {
    watchFocusLoss();
    $('#a').focus();
    $('#b').focus();
    $('#a').parentElement.remove();
    await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(focusedId()).toBe('b');
  });

  it('stops watching on reset', async () => {
    watchFocusLoss();
    resetFocusForTests();
    $('#b').focus();
    $('#b').parentElement.remove();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(focusIsLost()).toBe(true);
  });
});

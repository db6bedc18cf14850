import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetToastForTests, showToast } from '../../src/toast.js';

const toast = () => document.getElementById('toast');

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '';
});

afterEach(() => {
  resetToastForTests();
  vi.useRealTimers();
});

describe('showToast', () => {
  it.each([
    ['a plain notice', false, undefined, 'toast show', 'status'],
    ['an error', true, undefined, 'toast show bad', 'alert'],
    ['a notice with an action', false, { label: 'Undo', run() {} }, 'toast show act', 'status'],
    ['an error with an action', true, { label: 'Retry', run() {} }, 'toast show bad act', 'alert'],
  ])('shows %s with its classes and role', (_name, bad, action, classes, role) => {
    showToast('Saved', bad, action);
    expect(toast().parentElement).toBe(document.body);
    expect(toast().className).toBe(classes);
    expect(toast().getAttribute('role')).toBe(role);
    expect(toast().firstChild.textContent).toBe('Saved');
    expect(toast().querySelectorAll('button')).toHaveLength(action ? 1 : 0);
  });

  it('shows no error notice while the sign-in screen is shown, and shows them again after', () => {
    showToast('Saved');
    const signIn = document.createElement('main');
    signIn.className = 'login';
    document.body.append(signIn);
    showToast('Invalid Refresh Token: Refresh Token Not Found', true);
    expect(toast().textContent).toBe('Saved');
    showToast('Signed out elsewhere');
    expect(toast().textContent).toBe('Signed out elsewhere');
    signIn.remove();
    showToast('Move to Trash failed: gone', true);
    expect(toast().textContent).toBe('Move to Trash failed: gone');
  });

  it('reuses one element for every notice', () => {
    showToast('One');
    showToast('Two', true);
    expect(document.querySelectorAll('#toast')).toHaveLength(1);
    expect(toast().textContent).toBe('Two');
  });

  it('shows markup in the text and the action label as text', () => {
    const text = `<img src=x onerror="window.__pwned=1"> "q" & 'a'`;
    showToast(text, false, { label: '<b>Undo</b>', run() {} });
    expect(toast().querySelector('img')).toBeNull();
    expect(toast().querySelector('b')).toBeNull();
    expect(toast().firstChild.textContent).toBe(text);
    expect(toast().querySelector('button').textContent).toBe('<b>Undo</b>');
  });

  it('hides a plain notice after 3800 ms and one with an action after 7000 ms', () => {
    showToast('Plain');
    vi.advanceTimersByTime(3799);
    expect(toast().classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(toast().classList.contains('show')).toBe(false);
    showToast('With action', false, { label: 'Undo', run() {} });
    vi.advanceTimersByTime(6999);
    expect(toast().classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(toast().classList.contains('show')).toBe(false);
  });

  it('gives a replacing notice its own full display time', () => {
    showToast('First');
    vi.advanceTimersByTime(3000);
    showToast('Second');
    vi.advanceTimersByTime(3000);
    expect(toast().textContent).toBe('Second');
    expect(toast().classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(800);
    expect(toast().classList.contains('show')).toBe(false);
  });

  it('drops the Undo button when an error replaces an Undo notice', () => {
    showToast('Moved to Trash', false, { label: 'Undo', run() {} });
    showToast('Restore failed: gone', true);
    expect(toast().querySelector('button')).toBeNull();
    expect(toast().className).toBe('toast show bad');
    expect(toast().getAttribute('role')).toBe('alert');
  });

  it('hides the toast before running the action', () => {
    let shownAtRun;
    const run = vi.fn(() => {
      shownAtRun = toast().classList.contains('show');
    });
    showToast('Moved', false, { label: 'Undo', run });
    const button = toast().querySelector('button');
    expect(button.type).toBe('button');
    button.click();
    expect(run).toHaveBeenCalledTimes(1);
    expect(shownAtRun).toBe(false);
  });
});

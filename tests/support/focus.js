// What holds the keyboard focus, read the same way in Chromium (a Playwright page) and in the real
// host (a WebDriver session): the focused element, whether a person can see it, and the name a screen
// reader would announce for it (a plain reading of the accessible-name rules that covers the page's
// controls: aria-labelledby, aria-label, a label element, the text, the title).
import { expect } from 'vitest';

function describeFocus() {
  const el = document.activeElement;
  if (!el || el === document.body || el === document.documentElement) {
    return { tag: el ? el.tagName.toLowerCase() : null, onBody: true, visible: false, name: '' };
  }
  const textOf = (node) => (node?.textContent ?? '').replace(/\s+/g, ' ').trim();
  const labelledBy = (el.getAttribute('aria-labelledby') ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((id) => textOf(document.getElementById(id)))
    .join(' ')
    .trim();
  const labels = el.labels ? [...el.labels].map(textOf).join(' ').trim() : '';
  const name =
    labelledBy || (el.getAttribute('aria-label') ?? '').trim() || labels || textOf(el) || el.title || '';
  const rect = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  const visible =
    el.isConnected &&
    el.getClientRects().length > 0 &&
    rect.width > 0 &&
    rect.height > 0 &&
    style.visibility !== 'hidden' &&
    Number(style.opacity) !== 0 &&
    !el.closest('[hidden], [inert], [aria-hidden="true"]');
  return {
    tag: el.tagName.toLowerCase(),
    id: el.id,
    role: el.getAttribute('role') ?? '',
    onBody: false,
    visible,
    name: name.slice(0, 120),
  };
}

function isWebDriverSession(target) {
  return typeof target.executeAsync === 'function' && typeof target.evaluate !== 'function';
}

// The focused control as { tag, id, role, onBody, visible, name }.
export async function focusedControl(target) {
  if (isWebDriverSession(target)) return target.execute(`return (${describeFocus})();`);
  return target.evaluate(`(${describeFocus})()`);
}

// Asserts that a visible, named control holds the focus (never the body), and returns it. `step` names
// the key press just made, for the failure message.
export async function expectFocusOnNamedControl(target, step) {
  const control = await focusedControl(target);
  expect(control, `after ${step}`).toMatchObject({ onBody: false, visible: true });
  expect(control.name, `the name of the focused control after ${step}`).not.toBe('');
  return control;
}

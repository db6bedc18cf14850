// Context menus and menu-bar menus: one open menu at a time, built as levels (the first level and
// its submenus), operated by pointer and keyboard.
import '../styles/menus.css';
import { menuBarPoint, menuPosition, menuSize, submenuPoint } from './geometry.js';
import { html, setMarkup } from './html.js';
import { focusFirstOf } from './focus.js';

// The closer of the open menu; at most one menu is open at any time.
let closer = null;

export function resetMenusForTests() {
  closer?.(false);
  closer = null;
}

export function closeContextMenu() {
  closer?.(false);
}

// An empty header (no text, or an html value that holds nothing) shows no header at all.
function hasHeader(header) {
  return String(header ?? '') !== '';
}

// Items are built as elements, so labels can only ever be text.
function itemElement(item, index) {
  if (item.sep) return document.createElement('hr');
  const button = document.createElement('button');
  button.type = 'button';
  button.setAttribute('role', 'menuitem');
  button.dataset.i = String(index);
  if (item.disabled) button.setAttribute('aria-disabled', 'true');
  button.textContent = item.label ?? '';
  if (item.sub) {
    button.setAttribute('aria-haspopup', 'menu');
    button.setAttribute('aria-expanded', 'false');
    const arrow = document.createElement('span');
    arrow.className = 'ctx-arr';
    arrow.setAttribute('aria-hidden', 'true');
    arrow.textContent = '›';
    button.append(arrow);
  }
  return button;
}

// An action's failure is swallowed: the actions that can fail report it themselves before that.
function runQuietly(run) {
  try {
    const result = run?.();
    if (result && typeof result.then === 'function') result.then(undefined, () => {});
  } catch {
    // Deliberately silent, see above.
  }
}

export function openContextMenu(x, y, items, options = {}) {
  closeContextMenu();
  const { header = '', anchor = null } = options;
  const layer = document.createElement('div');
  layer.className = 'ctx-layer';
  document.body.append(layer);
  const returnTo = options.returnFocus ?? document.activeElement;
  const controller = new AbortController();
  // Per level: its element and the item button that opened it (none for the first level).
  const levels = [];

  function removeLevelsFrom(n) {
    while (levels.length > n) {
      const level = levels.pop();
      level.el.remove();
      level.opener?.setAttribute('aria-expanded', 'false');
    }
  }

  function close(returnFocus) {
    if (closer !== close) return;
    closer = null;
    controller.abort();
    layer.remove();
    anchor?.setAttribute('aria-expanded', 'false');
    // Back where the menu came from; when that control has gone meanwhile, to the desktop's home.
    if (returnFocus) focusFirstOf(returnTo);
  }

  function openSubmenu(button, item, n, focusFirst) {
    const point = submenuPoint(button.getBoundingClientRect());
    const sub = buildLevel(item.sub, point.x, point.y, n + 1, button);
    button.setAttribute('aria-expanded', 'true');
    if (focusFirst) sub.querySelector('button')?.focus();
  }

  function activate(button, item, n) {
    if (item.disabled) return;
    if (item.sub) {
      openSubmenu(button, item, n, true);
      return;
    }
    close(false);
    // The focus goes back where the menu was opened from before the action runs: an action that opens
    // a window or a prompt takes it from there and hands it back there when that closes, and any
    // other action leaves it there instead of on the page body.
    focusFirstOf(returnTo);
    runQuietly(item.run);
  }

  function onLevelKey(event, el, n, list) {
    const buttons = [...el.querySelectorAll(':scope > button')];
    const current = buttons.indexOf(document.activeElement);
    const item = current >= 0 ? list[Number(buttons[current].dataset.i)] : null;
    const move = (step) => {
      event.preventDefault();
      if (!buttons.length) return;
      const next = current < 0 ? (step > 0 ? 0 : buttons.length - 1) : current + step;
      buttons[(next + buttons.length) % buttons.length].focus();
    };
    if (event.key === 'ArrowDown') move(1);
    else if (event.key === 'ArrowUp') move(-1);
    else if (event.key === 'ArrowRight' && item?.sub && !item.disabled) {
      event.preventDefault();
      openSubmenu(buttons[current], item, n, true);
    } else if (event.key === 'ArrowLeft' && n > 0) {
      event.preventDefault();
      const opener = levels[n].opener;
      removeLevelsFrom(n);
      opener.focus();
    } else if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      close(true);
    }
  }

  function buildLevel(list, px, py, n, opener) {
    removeLevelsFrom(n);
    const el = document.createElement('div');
    el.className = 'ctx';
    el.setAttribute('role', 'menu');
    el.dataset.level = String(n);
    // The header is the html tag's value (a plain string is escaped into text), so nothing the caller
    // forgot to escape can become markup.
    if (n === 0 && hasHeader(header)) setMarkup(el, html`${header}`);
    el.append(...list.map(itemElement));
    layer.append(el);
    levels.push({ el, opener });
    const rendered = el.getBoundingClientRect();
    const size = menuSize(rendered.width, rendered.height, list.length);
    const place = menuPosition(px, py, size, { width: window.innerWidth, height: window.innerHeight });
    el.style.left = `${place.left}px`;
    el.style.top = `${place.top}px`;
    // A label cut short by the menu's width keeps its whole text in a tooltip.
    for (const entry of el.children)
      if (entry.scrollWidth > entry.clientWidth) entry.title = entry.textContent;
    const signal = controller.signal;
    for (const button of el.querySelectorAll(':scope > button')) {
      const item = list[Number(button.dataset.i)];
      button.addEventListener(
        'click',
        (event) => {
          event.stopPropagation();
          activate(button, item, n);
        },
        { signal },
      );
      button.addEventListener(
        'pointerenter',
        () => {
          if (item.sub && !item.disabled) openSubmenu(button, item, n, false);
          else removeLevelsFrom(n + 1);
        },
        { signal },
      );
    }
    el.addEventListener('keydown', (event) => onLevelKey(event, el, n, list), { signal });
    return el;
  }

  closer = close;
  const first = buildLevel(items, x, y, 0, null);
  first.querySelector('button')?.focus();
  anchor?.setAttribute('aria-expanded', 'true');
  // A zero-delay start, so that the press which opened the menu does not count as a press outside.
  const start = setTimeout(() => {
    document.addEventListener(
      'pointerdown',
      (event) => {
        if (layer.contains(event.target) || anchor?.contains(event.target)) return;
        close(false);
      },
      { capture: true, signal: controller.signal },
    );
  }, 0);
  controller.signal.addEventListener('abort', () => clearTimeout(start));
}

// Entries are [label, action] pairs, or [label, unused, entries] for a submenu; the label "-" makes a
// separator. The header is built with the html tag (html`<b>${name}</b><span>${email}</span>`) or is
// plain text, which is shown as text.
const menuItems = (entries) =>
  entries.map(([label, run, sub]) =>
    label === '-' ? { sep: true } : { label, run, sub: sub && menuItems(sub) },
  );

export function openMenuBarMenu(anchor, entries, header = '') {
  const items = menuItems(entries);
  const point = menuBarPoint(anchor.getBoundingClientRect());
  openContextMenu(point.x, point.y, items, {
    header: hasHeader(header) ? html`<div class="menu-h">${header}</div>` : '',
    anchor,
    returnFocus: anchor,
  });
}

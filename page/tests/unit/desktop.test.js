import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetDesktopForTests, showDesktop } from '../../src/desktop.js';
import { accountInitial, displayName } from '../../src/desktop/menubar.js';
import { desktopItems, renderDesktopIcons, resetIconsForTests } from '../../src/desktop/icons.js';
import { renderDock, resetDockForTests } from '../../src/desktop/dock.js';
import { clockText, updateClock } from '../../src/desktop/clock.js';
import { builtInCatalogue, getCatalogue, resetCatalogueForTests, setCatalogue } from '../../src/catalogue.js';
import { loadSession, resetSessionForTests, setSession } from '../../src/session.js';
import { resetAuthForTests } from '../../src/auth.js';
import { minimizeWindow, onWindowsChanged, openWindow, resetWindowsForTests } from '../../src/windows.js';
import { resetMenusForTests } from '../../src/menus.js';
import { resetToastForTests, showToast } from '../../src/toast.js';
import { notifyDriveChanged, resetDriveEventsForTests } from '../../src/drive_events.js';
import { focusHome, resetFocusForTests } from '../../src/focus.js';

const $ = (s) => document.querySelector(s);
const $$ = (s) => [...document.querySelectorAll(s)];
const file = (id, name, mime = '') => ({ id, name, kind: 'file', mime });
const folder = (id, name) => ({ id, name, kind: 'folder' });

// Each listing request is answered when the test says so, in any order.
let listings;
function stubDrive() {
  listings = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (url) =>
        new Promise((resolve) => {
          if (String(url).includes('/drive/v1/list'))
            listings.push((items, status = 200) =>
              resolve(
                new Response(
                  JSON.stringify(status === 200 ? { items, path: [] } : { userMessage: 'Drive is down' }),
                  { status },
                ),
              ),
            );
          else resolve(new Response('{}', { status: 404 }));
        }),
    ),
  );
}

async function settle() {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

function signIn(user = { email: 'ana@velmora.test', user_metadata: { full_name: 'Ana Lima' } }) {
  setSession({ access_token: 'A1', refresh_token: 'R1', expires_in: 3600, user });
  loadSession();
}

beforeEach(() => {
  vi.useFakeTimers();
  window.happyDOM.setURL('http://127.0.0.1:8787/desktop/');
  window.happyDOM.setViewport({ width: 1440, height: 900 });
  document.body.innerHTML = '<div id="root"></div><div id="live"></div>';
  localStorage.clear();
  for (const reset of [
    resetDesktopForTests,
    resetIconsForTests,
    resetDockForTests,
    resetCatalogueForTests,
    resetSessionForTests,
    resetAuthForTests,
    resetWindowsForTests,
    resetMenusForTests,
    resetToastForTests,
    resetDriveEventsForTests,
    resetFocusForTests,
  ])
    reset();
  stubDrive();
});

afterEach(() => {
  resetDesktopForTests();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('display name and initial', () => {
  it.each([
    [{ email: 'e@x', user_metadata: { full_name: 'Full', name: 'Name' } }, 'Full', 'F'],
    [{ email: 'e@x', user_metadata: { full_name: null, name: 'name' } }, 'name', 'N'],
    [{ email: 'e@x', user_metadata: { full_name: '', name: 'Name' } }, '', 'V'],
    [{ email: 'e@x', user_metadata: { full_name: '   ' } }, '   ', 'V'],
    [{ email: 'élan@x' }, 'élan@x', 'É'],
    [{}, '', 'V'],
    [null, '', 'V'],
  ])('%j gives %j and %j', (user, name, initial) => {
    expect(displayName(user)).toBe(name);
    expect(accountInitial(displayName(user))).toBe(initial);
  });
});

describe('desktop items', () => {
  it('stacks in table order only for kinds present, folders in plain locale order', () => {
    const items = desktopItems([
      file('1', 'a.png', 'image/png'),
      folder('f9', 'Folder 9'),
      file('2', 'b.pdf'),
      folder('f10', 'Folder 10'),
      file('3', 'c.jpg'),
    ]);
    expect(items.stacks.map((s) => [s.name, s.count])).toEqual([
      ['Documents', 1],
      ['Pictures', 2],
    ]);
    expect(items.folders.map((f) => f.name)).toEqual(['Folder 10', 'Folder 9']);
  });
});

describe('the desktop', () => {
  it('builds menu bar, icons and dock, says it is ready, and escapes the account', async () => {
    signIn({ email: '<b>x</b>@x', user_metadata: {} });
    showDesktop();
    expect(document.title).toBe('Velmora Desktop');
    expect($('.mb-app').textContent).toBe('Finder');
    expect($('.mb-user').getAttribute('aria-label')).toBe('Account: <b>x</b>@x');
    expect($('.mb-user').textContent).toBe('<');
    expect($('.menubar b')).toBeNull();
    expect($('main#desk.desk[aria-label="Desktop"] .icons[aria-label="Desktop items"]')).not.toBeNull();
    expect($$('.dock-ul .dk').map((b) => b.getAttribute('aria-label'))).toEqual(['Finder', 'Trash']);
    await settle();
    const starred = { ...folder('s', 'Starred work'), starred: true };
    listings[0]([file('1', 'a.pdf'), file('2', 'b.png'), file('3', 'c.png'), folder('f', 'Work'), starred]);
    await settle();
    expect($$('.icons .di span').map((s) => s.textContent)).toEqual([
      'My Drive',
      'Documents',
      'Pictures',
      'Starred work',
      'Work',
    ]);
    // One file is one file.
    expect($('[data-stack="documents"]').getAttribute('aria-label')).toBe('Documents, 1 file');
    expect($('[data-stack="pictures"]').getAttribute('aria-label')).toBe('Pictures, 2 files');
    // Only the starred folder wears the star and says so in its name.
    expect($('[data-folder="s"]').getAttribute('aria-label')).toBe('Starred work, starred');
    expect($$('.icons .star').map((star) => star.closest('.di').dataset.folder)).toEqual(['s']);
    expect($('[data-folder="f"]').hasAttribute('aria-label')).toBe(false);
    await vi.advanceTimersByTimeAsync(50);
    expect($('#live').textContent).toBe('Desktop ready');
    // The catalogue script cannot load here, so the built-in list arrives and fills the dock.
    await vi.advanceTimersByTimeAsync(4000);
    expect(getCatalogue()).toHaveLength(9);
    expect($$('.dock-ul .dk')).toHaveLength(11);
    expect($$('.dock-ul [data-app="home"]')).toHaveLength(0);
  });

  it('puts the focus on the Velmora menu, and has the focus fall back there when nothing else can take it', () => {
    document.body.insertAdjacentHTML('afterbegin', '<button id="elsewhere">Elsewhere</button>');
    $('#elsewhere').focus();
    signIn();
    showDesktop();
    expect(document.activeElement).toBe($('.menubar .mb-logo'));
    $('#elsewhere').focus();
    $('#elsewhere').remove();
    expect(focusHome()).toBe($('.menubar .mb-logo'));
    expect(document.activeElement).toBe($('.menubar .mb-logo'));
  });

  it('a failed listing shows the message and only My Drive', async () => {
    signIn();
    showDesktop();
    await settle();
    listings[0]([], 503);
    await settle();
    expect($('#toast').textContent).toBe('Drive is down');
    expect($$('.icons .di')).toHaveLength(1);
  });

  it('a failed listing keeps the icons shown and the notice on screen; the next that succeeds draws them anew', async () => {
    signIn();
    showDesktop();
    await settle();
    listings[0]([folder('w', 'Work')]);
    await settle();
    showToast('Moved “x” to Trash', false, { label: 'Undo', run() {} });
    renderDesktopIcons();
    await settle();
    listings[1]([], 503);
    await settle();
    expect($('#toast').textContent).toBe('Moved “x” to TrashUndo');
    expect($$('.icons .di span').map((s) => s.textContent)).toEqual(['My Drive', 'Work']);
    renderDesktopIcons();
    await settle();
    listings[2]([folder('w', 'Work'), folder('p', 'Plans')]);
    await settle();
    expect($$('.icons .di span').map((s) => s.textContent)).toEqual(['My Drive', 'Plans', 'Work']);
  });

  it('an icon render from an earlier build is ignored', async () => {
    signIn();
    showDesktop();
    showDesktop();
    await settle();
    listings[1]([folder('new', 'New')]);
    await settle();
    listings[0]([folder('old', 'Old')]);
    await settle();
    expect($$('.icons .di span').map((s) => s.textContent)).toEqual(['My Drive', 'New']);
  });

  it('a catalogue load from an earlier build is ignored', async () => {
    signIn();
    showDesktop();
    const mine = [{ ...builtInCatalogue()[1], id: 'fresh' }];
    setCatalogue(mine);
    showDesktop();
    await vi.advanceTimersByTimeAsync(4000);
    // Both loads settle; only the second build's list is stored (a new list object).
    expect(getCatalogue()).not.toBe(mine);
    expect(getCatalogue()).toHaveLength(9);
  });

  it('signing in twice wires the page once: one clock, one drive listener', async () => {
    signIn();
    showDesktop();
    showDesktop();
    await settle();
    const before = fetch.mock.calls.length;
    notifyDriveChanged();
    await settle();
    expect(fetch.mock.calls.length - before).toBe(1);
    expect(vi.getTimerCount()).toBeLessThanOrEqual(3);
  });

  it('the app name follows the active window and its retitling, and falls back to Finder', async () => {
    signIn();
    showDesktop();
    const win = openWindow({ id: 'finder', title: 'My Drive', body: document.createElement('div') });
    expect($('.mb-app').textContent).toBe('My Drive');
    win.title('Trash');
    await settle();
    expect($('.mb-app').textContent).toBe('Trash');
    minimizeWindow(win);
    expect($('.mb-app').textContent).toBe('Finder');
  });

  it('the Window menu lists windows by title, restores a minimised one, or says there are none', async () => {
    signIn();
    showDesktop();
    $('[data-m="window"]').click();
    expect($$('.ctx button').map((b) => b.textContent)).toEqual(['No open windows']);
    $('[data-m="window"]').click();
    expect($('.ctx')).toBeNull();
    const a = openWindow({ id: 'a', title: 'Alpha', body: document.createElement('div') });
    openWindow({ id: 'b', title: 'Beta', body: document.createElement('div') });
    minimizeWindow(a);
    $('[data-m="window"]').click();
    expect($$('.ctx button').map((b) => b.textContent)).toEqual(['Alpha', 'Beta']);
    $$('.ctx button')[0].click();
    expect(a.minimized).toBe(false);
    expect(a.el.classList.contains('active')).toBe(true);
  });

  it('the account menu has the name and email as text in its header', () => {
    signIn({ email: 'a@<i>x</i>', user_metadata: { name: '<img src=x>' } });
    showDesktop();
    $('.mb-user').click();
    expect($('.ctx .menu-h b').textContent).toBe('<img src=x>');
    expect($('.ctx .menu-h span').textContent).toBe('a@<i>x</i>');
    expect($$('.ctx img')).toHaveLength(0);
    expect($$('.ctx button').map((b) => b.textContent)).toEqual(['Account', 'Plan & points', 'Sign out']);
  });
});

describe('dock', () => {
  it('marks open windows with a dot and keeps the keyboard focus across a rebuild', () => {
    document.body.innerHTML = '<div id="wins"></div><ul class="dock-ul"></ul>';
    setCatalogue(builtInCatalogue());
    onWindowsChanged(renderDock);
    renderDock();
    const docs = $('[data-app="doc-editor"]');
    docs.focus();
    docs.click();
    const rebuilt = $('[data-app="doc-editor"]');
    expect(rebuilt).not.toBe(docs);
    expect(rebuilt.getAttribute('aria-label')).toBe('Docs (open)');
    expect(rebuilt.querySelector('.dk-dot')).not.toBeNull();
    openWindow({ id: 'finder-2', title: 'More', body: document.createElement('div') });
    expect($('[data-id="finder"]').getAttribute('aria-label')).toBe('Finder (open)');
    expect($('[data-id="trash"] .dk-dot')).toBeNull();
    $('[data-app="doc-editor"]').focus();
    renderDock();
    expect(document.activeElement).toBe($('[data-app="doc-editor"]'));
  });
});

describe('clock', () => {
  it('shows weekday, hour and minutes, with the ISO moment', () => {
    document.body.innerHTML = '<time class="mb-clock"></time>';
    vi.setSystemTime(new Date('2026-12-15T15:07:09.120Z'));
    updateClock();
    const now = new Date();
    expect($('.mb-clock').textContent).toBe(clockText(now));
    expect($('.mb-clock').getAttribute('datetime')).toBe('2026-12-15T15:07:09.120Z');
    expect(clockText(new Date(2026, 11, 15, 15, 7), 'en-US')).toBe('Tue 3:07 PM');
  });
});

it('renderDesktopIcons without the desktop does nothing', async () => {
  await renderDesktopIcons();
  expect(fetch).not.toHaveBeenCalled();
});

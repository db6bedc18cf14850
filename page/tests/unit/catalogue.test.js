import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  FRAME_ALLOW,
  builtInCatalogue,
  findApp,
  frameAddress,
  installLinkInterception,
  menuAppEntry,
  openApp,
  partnerHandoffUrl,
  readCatalogueLinks,
  resetCatalogueForTests,
  setCatalogue,
  showAppWindow,
} from '../../src/catalogue.js';
import { raw, setMarkup } from '../../src/html.js';
import { listWindows, minimizeWindow, resetWindowsForTests } from '../../src/windows.js';
import { loadSession, resetSessionForTests, setSession } from '../../src/session.js';
import { resetAuthForTests } from '../../src/auth.js';

const PAGE = 'http://127.0.0.1:8787/desktop/';

function launcher(links) {
  const el = document.createElement('vl-apps');
  el.className = 'vla-portal';
  setMarkup(el, raw(`<input class="vla-q"><button class="vla-x">x</button>${links}`));
  document.body.append(el);
  return el;
}

let interception;

beforeEach(() => {
  window.happyDOM.setURL(PAGE);
  window.happyDOM.setViewport({ width: 1440, height: 900 });
  document.body.innerHTML = '<div id="wins"></div>';
  localStorage.clear();
  resetCatalogueForTests();
  resetWindowsForTests();
  resetSessionForTests();
  resetAuthForTests();
  interception = new AbortController();
});

afterEach(() => {
  interception.abort();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('built-in catalogue', () => {
  it('holds nine apps, drive and partner among them and no dashboard, each drawn as its initial', () => {
    const apps = builtInCatalogue();
    expect(apps).toHaveLength(9);
    const ids = apps.map((a) => a.id);
    expect(ids).toEqual(expect.arrayContaining(['drive', 'partner', 'doc-editor', 'pdf-tools', 'e-sign']));
    expect(ids).not.toContain('home');
    expect(new Set(ids).size).toBe(9);
    for (const app of apps) {
      const holder = document.createElement('div');
      setMarkup(holder, raw(app.iconHtml));
      const ico = holder.firstElementChild;
      expect(ico.className).toBe('vla-ico');
      expect(ico.getAttribute('aria-hidden')).toBe('true');
      expect(ico.getAttribute('style')).toBe(`background:${app.color}`);
      const text = ico.querySelector('svg[viewBox="0 0 24 24"] text');
      expect(text.textContent).toBe(app.name[0]);
      expect([text.getAttribute('x'), text.getAttribute('y'), text.getAttribute('fill')]).toEqual([
        '12',
        '16',
        '#fff',
      ]);
    }
  });

  it('menu entries have no note or icon and the menu colour', () => {
    expect(menuAppEntry('billing', 'Plan & points', '/app/#billing')).toEqual({
      id: 'billing',
      name: 'Plan & points',
      note: '',
      href: '/app/#billing',
      iconHtml: '',
      color: '#ff7a3d',
    });
  });
});

describe('reading the launcher', () => {
  it('skips empty ids, "extra" and repeated ids; reads name, note, address, icon and colour', () => {
    launcher(`
      <a data-app="" href="/x"><strong>Nothing</strong></a>
      <a data-app="mail" href="/apps/?app=mail" title="Email"><span class="vla-ico" style="background: rgb(1, 2, 3)">M</span><strong>Mail</strong></a>
      <a data-app="extra" href="/app/#apps"><strong>All apps</strong></a>
      <a data-app="mail" href="/other"><strong>Mail again</strong></a>
      <a data-app="bare" href="https://bare.example/"></a>`);
    const entries = readCatalogueLinks();
    expect(entries.map((e) => e.id)).toEqual(['mail', 'bare']);
    expect(entries[0]).toMatchObject({
      name: 'Mail',
      note: 'Email',
      href: 'http://127.0.0.1:8787/apps/?app=mail',
      color: 'rgb(1, 2, 3)',
    });
    expect(entries[0].iconHtml).toMatch(/^<span class="vla-ico"/);
    expect(entries[1]).toMatchObject({ name: 'bare', note: '', iconHtml: '', color: '#555' });
  });
});

describe('frames', () => {
  it.each([
    ['/apps/?app=mail', 'http://127.0.0.1:8787/apps/?app=mail'],
    ['https://partner.example/', 'https://partner.example/'],
    ['javascript:alert(1)', null],
    ['data:text/html,<script>1</script>', null],
    ['file:///etc/passwd', null],
    ['http://[bad', null],
  ])('%s loads as %s', (href, expected) => {
    expect(frameAddress(href)).toBe(expected);
  });

  it('an app window holds one frame with the app name as title and the allow list', () => {
    setCatalogue(builtInCatalogue());
    openApp('doc-editor');
    const frame = document.querySelector('#wins .win .appwin iframe');
    expect(frame.title).toBe('Docs');
    expect(frame.getAttribute('allow')).toBe(FRAME_ALLOW);
    expect(frame.getAttribute('src')).toBe('http://127.0.0.1:8787/apps/?app=doc-editor');
    expect(document.querySelector('.win .wt-ic .vla-ico')).not.toBeNull();
  });

  it('an entry with a script address opens a window whose frame stays blank', () => {
    setCatalogue([{ ...menuAppEntry('evil', 'Evil', 'javascript:parent.__pwned=1') }]);
    openApp('evil');
    const frame = document.querySelector('.appwin iframe');
    expect(frame.hasAttribute('src')).toBe(false);
    expect(document.querySelector('.win .wt-ic')).toBeNull();
  });

  it('openApp with an open window shows it again without a new frame; unknown ids do nothing', () => {
    setCatalogue(builtInCatalogue());
    openApp('doc-editor');
    const frame = document.querySelector('.appwin iframe');
    minimizeWindow(listWindows()[0]);
    openApp('doc-editor');
    expect(listWindows()[0].minimized).toBe(false);
    expect(document.querySelector('.appwin iframe')).toBe(frame);
    openApp('nope');
    showAppWindow('app-nope');
    expect(listWindows()).toHaveLength(1);
  });
});

describe('partner hand-off', () => {
  const signIn = () => {
    setSession({ access_token: 'A1', refresh_token: 'R1', expires_in: 3600, user: { email: 'a@b.c' } });
    loadSession();
  };
  const answer = (status, body) =>
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status })),
    );

  it.each([
    ['a 500', 500, { tokenHash: 'abc' }],
    ['no tokenHash', 200, { url: 'x' }],
    ['an empty tokenHash', 200, { tokenHash: '' }],
    ['a number for a tokenHash', 200, { tokenHash: 42 }],
    ['an object for a tokenHash', 200, { tokenHash: { toString: 'x' } }],
    ['a body that is not JSON', 200, 'not json'],
  ])('%s opens the app at its own address', async (_, status, body) => {
    signIn();
    answer(status, body);
    expect(await partnerHandoffUrl('http://127.0.0.3:8787/')).toBe('http://127.0.0.3:8787/');
  });

  it('without a session or with the service unreachable, the own address too', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('down'))),
    );
    expect(await partnerHandoffUrl('/own')).toBe('/own');
    signIn();
    expect(await partnerHandoffUrl('/own')).toBe('/own');
  });

  it('a token hash goes into the fragment of the hand-off page, percent-encoded, posted with the bearer', async () => {
    signIn();
    answer(200, { tokenHash: 'a b/c#d' });
    expect(await partnerHandoffUrl('/own')).toBe(
      'http://127.0.0.3:8787/auth-velmora.html#vl_handoff=a%20b%2Fc%23d',
    );
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:8787/api/account/handoff');
    expect(init.method).toBe('POST');
    expect(init.headers.Authorization).toBe('Bearer A1');
    expect(init.body).toBeUndefined();
  });
});

describe('link interception', () => {
  function click(link, init = {}) {
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
    link.dispatchEvent(event);
    return event;
  }

  beforeEach(() => {
    setCatalogue(builtInCatalogue());
    installLinkInterception(interception.signal);
  });

  it.each([
    ['Ctrl', { ctrlKey: true }],
    ['Meta', { metaKey: true }],
    ['Shift', { shiftKey: true }],
    ['middle button', { button: 1 }],
  ])('a %s click is left to the link', (_, init) => {
    launcher('<a data-app="doc-editor" href="/apps/?app=doc-editor"><strong>Docs</strong></a>');
    const event = click(document.querySelector('a[data-app]'), init);
    expect(event.defaultPrevented).toBe(false);
    expect(listWindows()).toHaveLength(0);
  });

  it('a plain click opens the app window, closes the launcher and keeps the click from the link', () => {
    const el = launcher('<a data-app="doc-editor" href="/x"><span class="in">Docs</span></a>');
    let closed = 0;
    let reached = 0;
    el.querySelector('.vla-x').addEventListener('click', () => (closed += 1));
    el.querySelector('a').addEventListener('click', () => (reached += 1));
    const event = click(el.querySelector('.in'));
    expect(event.defaultPrevented).toBe(true);
    expect([closed, reached]).toEqual([1, 0]);
    expect(listWindows().map((r) => r.id)).toEqual(['app-doc-editor']);
  });

  it('"home" opens the dashboard page; an unknown id opens without icon; "extra" is left alone', () => {
    launcher(`<a data-app="home" href="/elsewhere"><strong>Dashboard</strong></a>
      <a data-app="newapp" href="/apps/?app=new" title="New"><strong>New App</strong></a>
      <a data-app="extra" href="/app/#apps"><strong>All apps</strong></a>`);
    click(document.querySelector('[data-app="home"]'));
    expect(document.querySelector('.appwin iframe').getAttribute('src')).toBe(
      'http://127.0.0.1:8787/app/#apps',
    );
    click(document.querySelector('[data-app="newapp"]'));
    const win = listWindows().find((r) => r.id === 'app-newapp');
    expect(win.el.querySelector('.wt-ic')).toBeNull();
    expect(win.el.querySelector('iframe').title).toBe('New App');
    expect(findApp('newapp')).toBeUndefined();
    expect(click(document.querySelector('[data-app="extra"]')).defaultPrevented).toBe(false);
  });

  it('a click on the app of a minimised window shows and focuses it', () => {
    launcher('<a data-app="doc-editor" href="/x"><strong>Docs</strong></a>');
    click(document.querySelector('a'));
    minimizeWindow(listWindows()[0]);
    click(document.querySelector('a'));
    expect(listWindows()[0].minimized).toBe(false);
    expect(listWindows()[0].el.classList.contains('active')).toBe(true);
  });
});

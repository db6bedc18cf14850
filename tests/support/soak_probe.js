// The soak test's instrument and its day on the desktop, as one plain script that runs in the desktop
// page before the page's own scripts (tests/support/soak.js puts it into a copy of the site). It is
// never part of the product: the page ships no counters of its own.
//
// It counts what a page can hold on to without a person seeing it: listeners on the window and the
// document, live object URLs, running workers. window.__vlSoak.counts() reads those with the page's
// element and frame counts; window.__vlSoak.cycle() runs one round of opening and closing everything a
// person opens in a day, with real events on the desktop's own controls. A round fails with the step
// that did not come.
(() => {
  if (window.__vlSoak) return;

  // ---- Listeners on the window and the document --------------------------------------------------
  // Keyed as the engine keys them (type, listener, capture), so that adding a listener twice counts
  // once. A listener ends when it is removed, when its signal aborts, or after its one call (`once`).
  const listeners = new Map();
  const nativeAdd = EventTarget.prototype.addEventListener;
  const nativeRemove = EventTarget.prototype.removeEventListener;
  const watched = (target) => target === window || target === document;
  const captureOf = (options) => (typeof options === 'boolean' ? options : Boolean(options?.capture));
  const entriesOf = (target) => {
    let entries = listeners.get(target);
    if (!entries) listeners.set(target, (entries = new Map()));
    return entries;
  };
  const keyOf = (type, options) => `${type}|${captureOf(options)}`;
  const drop = (target, listener, key) => {
    const keys = entriesOf(target).get(listener);
    keys?.delete(key);
    if (keys?.size === 0) entriesOf(target).delete(listener);
  };

  EventTarget.prototype.addEventListener = function addEventListener(type, listener, options) {
    const signal = typeof options === 'object' ? options?.signal : undefined;
    if (watched(this) && listener && !signal?.aborted) {
      const key = keyOf(type, options);
      const keys = entriesOf(this).get(listener) ?? new Set();
      if (!keys.has(key)) {
        keys.add(key);
        entriesOf(this).set(listener, keys);
        const target = this;
        signal && nativeAdd.call(signal, 'abort', () => drop(target, listener, key), { once: true });
        // Heard after the listener itself, in the same phase: the engine has just removed it.
        if (typeof options === 'object' && options?.once) {
          nativeAdd.call(this, type, () => drop(target, listener, key), {
            capture: captureOf(options),
            once: true,
          });
        }
      }
    }
    return nativeAdd.call(this, type, listener, options);
  };
  EventTarget.prototype.removeEventListener = function removeEventListener(type, listener, options) {
    if (watched(this) && listener) drop(this, listener, keyOf(type, options));
    return nativeRemove.call(this, type, listener, options);
  };

  // ---- Object URLs and workers -------------------------------------------------------------------
  const urls = new Set();
  const nativeCreate = URL.createObjectURL;
  const nativeRevoke = URL.revokeObjectURL;
  URL.createObjectURL = function createObjectURL(object) {
    const url = nativeCreate.call(URL, object);
    urls.add(url);
    return url;
  };
  URL.revokeObjectURL = function revokeObjectURL(url) {
    urls.delete(url);
    return nativeRevoke.call(URL, url);
  };

  const workers = new Set();
  const NativeWorker = window.Worker;
  if (NativeWorker) {
    window.Worker = class Worker extends NativeWorker {
      constructor(...args) {
        super(...args);
        workers.add(this);
      }
      terminate() {
        workers.delete(this);
        return super.terminate();
      }
    };
  }

  function counts() {
    let listenerCount = 0;
    for (const entries of listeners.values()) for (const keys of entries.values()) listenerCount += keys.size;
    return {
      elements: document.getElementsByTagName('*').length,
      listeners: listenerCount,
      objectUrls: urls.size,
      workers: workers.size,
      frames: window.frames.length,
    };
  }

  // ---- A day on the desktop ---------------------------------------------------------------------
  const STEP_MS = 45000;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

  // Polls `check` once per frame (and at least every 50 ms, for a page that is not drawn) until it
  // gives a value.
  async function until(check, what, timeoutMs = STEP_MS) {
    const end = performance.now() + timeoutMs;
    for (;;) {
      const value = check();
      if (value) return value;
      if (performance.now() > end) throw new Error(`the soak waited in vain for ${what}`);
      await Promise.race([frame(), new Promise((resolve) => setTimeout(resolve, 50))]);
    }
  }

  const windows = () => [...document.querySelectorAll('#wins > section.win')];
  const finderWindow = () => document.querySelector('#wins > section.win[aria-labelledby="wt-finder"]');
  const mouse = (type, el, init = {}) => {
    const rect = el.getBoundingClientRect();
    el.dispatchEvent(
      new MouseEvent(type, {
        bubbles: true,
        cancelable: true,
        clientX: rect.left + Math.min(20, rect.width / 2),
        clientY: rect.top + Math.min(20, rect.height / 2),
        ...init,
      }),
    );
  };
  const key = (el, name) =>
    el.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));

  function finderItem(win, name) {
    return [...win.querySelectorAll('.f-items .f-it')].find(
      (item) => item.querySelector('.f-nm')?.textContent === name,
    );
  }

  // The Finder shows `title`, its listing finished and drawn.
  const finderShows = (win, title) =>
    win.querySelector('.f-name')?.textContent === title &&
    !win.querySelector('.f-items[aria-busy="true"]') &&
    win.querySelector('.f-items .f-it');

  async function openFinder() {
    const dock = await until(() => document.querySelector('.dock button[data-id="finder"]'), 'the dock');
    dock.click();
    const win = await until(finderWindow, 'the Finder window');
    await until(() => finderShows(win, 'My Drive'), 'the Finder at My Drive');
    return win;
  }

  async function enterFolder(win, name) {
    const item = await until(() => finderItem(win, name), `the folder ${name}`);
    mouse('dblclick', item);
    await until(() => finderShows(win, name), `the Finder in ${name}`);
  }

  async function goBack(win, title) {
    win.querySelector('.f-back').click();
    await until(() => finderShows(win, title), `the Finder back at ${title}`);
  }

  // What each viewer shows once its file is in; anything with role alert is a failure.
  const shown = {
    preview: (area) => area.querySelector('img.vw-img')?.complete,
    media: (area) => area.querySelector('.vw-media')?.readyState >= 1,
    pdf: (area) => area.querySelectorAll('canvas.vw-page').length > 0 && !area.querySelector('.f-empty'),
    document: (area) =>
      area.querySelector('iframe.vw-frame')?.contentDocument?.querySelector('.docx-wrapper section') ||
      area.querySelector('.vw-sheet tr') ||
      area.querySelector('.slide'),
    text: (area) => area.querySelector('pre.vw-txt'),
    zip: (area) => area.querySelector('table.vw-tbl'),
    info: (area) => area.querySelector('.launch'),
  };

  async function viewFile(finder, name) {
    const before = new Set(windows());
    mouse('dblclick', await until(() => finderItem(finder, name), `the file ${name}`));
    const win = await until(() => windows().find((w) => !before.has(w)), `the viewer of ${name}`);
    const kind = [...win.querySelector('.viewer').classList].find((c) => c.startsWith('v-')).slice(2);
    const area = win.querySelector('.vw-c');
    await until(() => {
      const alert = area.querySelector('[role="alert"]');
      if (alert) throw new Error(`${name}: ${alert.textContent}`);
      return shown[kind]?.(area);
    }, `${name} shown`);
    win.querySelector('.wb-close').click();
    await until(() => !win.isConnected, `the viewer of ${name} closed`);
  }

  // The item menu opened and closed with Escape, then its Rename… prompt opened and cancelled.
  async function menuAndPrompt(finder, name) {
    const item = await until(() => finderItem(finder, name), `the item ${name}`);
    mouse('contextmenu', item);
    let menu = await until(() => document.querySelector('.ctx[data-level="0"]'), 'the item menu');
    key(menu, 'Escape');
    await until(() => !document.querySelector('.ctx-layer'), 'the item menu closed');
    mouse('contextmenu', item);
    menu = await until(() => document.querySelector('.ctx[data-level="0"]'), 'the item menu again');
    [...menu.querySelectorAll('button')].find((b) => b.textContent === 'Rename…').click();
    const dialog = await until(() => document.querySelector('dialog.dlg[open]'), 'the rename prompt');
    dialog.querySelector('.dlg-c').click();
    await until(() => !dialog.isConnected, 'the rename prompt closed');
  }

  async function appWindow() {
    const button = await until(
      () =>
        document.querySelector('.dock button[data-app]:not([data-app="partner"]):not([data-app="drive"])'),
      'an app in the dock',
    );
    const before = new Set(windows());
    button.click();
    const win = await until(() => windows().find((w) => !before.has(w)), 'the app window');
    const appFrame = win.querySelector('.appwin iframe');
    await until(
      () =>
        appFrame.contentDocument?.readyState === 'complete' &&
        appFrame.contentDocument.body?.childElementCount,
      'the app page',
    );
    win.querySelector('.wb-close').click();
    await until(() => !win.isConnected, 'the app window closed');
  }

  // The files a round opens, by the folder they lie in (null: My Drive).
  const roundFiles = [
    ['Documents', ['Quarterly Plan.docx', 'Budget 2026.xlsx', 'Roadmap.pptx']],
    [null, ['Getting Started.pdf', 'Notes.txt', 'Old Photos.zip', 'backup.vlmr', 'Welcome.webm']],
    ['Photos', ['Landscape.png']],
  ];

  // One round: a Finder at My Drive, into Documents for the Word document, the workbook and the deck,
  // back for the PDF, the text, the archive, the file without a viewer and the video, into Photos for
  // the picture and back, the item menu and the rename prompt, the Finder closed, an app window opened
  // and closed. Ends once everything is closed and drawn. `only` (a list of file names) opens just
  // those files, and `app` false leaves the app window out, to tell which part of a round costs what.
  async function cycle({ only = null, app = true } = {}) {
    const finder = await openFinder();
    for (const [folder, names] of roundFiles) {
      const wanted = names.filter((name) => !only || only.includes(name));
      if (folder && !wanted.length && only) continue;
      if (folder) await enterFolder(finder, folder);
      for (const name of wanted) await viewFile(finder, name);
      if (folder) await goBack(finder, 'My Drive');
    }
    await menuAndPrompt(finder, 'Notes.txt');
    finder.querySelector('.wb-close').click();
    await until(() => !finder.isConnected, 'the Finder closed');
    if (app) await appWindow();
    await until(() => windows().length === 0, 'every window closed');
    await frame();
    await frame();
  }

  window.__vlSoak = { counts, cycle };
})();

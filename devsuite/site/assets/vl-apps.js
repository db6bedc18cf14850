// The suite's app launcher: the custom element <vl-apps current="…" theme="…">, shown by every suite
// page and by Velmora Desktop's menu bar. It renders into the light DOM (no shadow tree) so that the
// host page can read and intercept its links: a launcher button (.vla-btn), and a panel with a search
// field (.vla-q), a close control (.vla-x) and one link per app (a[data-app] holding a <strong> name,
// titled with the app's note, with a .vla-ico square of the app's colour).
(() => {
  if (customElements.get('vl-apps')) return;

  // The partner and store apps live on hosts of their own, on the same port as this site.
  const scriptUrl = new URL(document.currentScript ? document.currentScript.src : location.href);
  const hostUrl = (host) => `${scriptUrl.protocol}//${host}${scriptUrl.port ? `:${scriptUrl.port}` : ''}/`;

  const app = (id, name, note, color, href = `/apps/?app=${id}`) => ({ id, name, note, href, color });
  const ALL_APPS = [
    app('home', 'Dashboard', 'Your Velmora home', '#ff7a3d', '/app/#apps'),
    app('drive', 'Drive', 'Files in the cloud', '#3d8bff', '/app/#drive'),
    app('doc-editor', 'Docs', 'Write and edit documents', '#3f7dff'),
    app('sheet-editor', 'Sheets', 'Spreadsheets and tables', '#1f9d55'),
    app('slide-editor', 'Slides', 'Presentations', '#ff8a3d'),
    app('pdf-tools', 'PDF Tools', 'Merge, split and annotate PDFs', '#e5484d'),
    app('e-sign', 'Sign', 'Sign documents and ask for signatures', '#8e5cf7'),
    app('image-editor', 'Photo Editor', 'Touch up pictures', '#2fb37a'),
    app('mail', 'Mail', 'Email for your team', '#e0446a'),
    app('calendar', 'Calendar', 'Plans and meetings', '#2bb673'),
    app('partner', 'Partner', 'Our partner app', '#14a5a5', hostUrl('127.0.0.3')),
    app('store', 'Store', 'Apps and add-ons', '#6c7a89', hostUrl('127.0.0.4')),
    app('extra', 'All apps', 'Everything Velmora offers', '#444', '/app/#apps'),
  ];
  // devsuite's test switch can ask for a launcher that lists only some of its links.
  const only = Array.isArray(window.__vlAppsOnly) ? window.__vlAppsOnly : null;
  const APPS = only ? ALL_APPS.filter((a) => only.includes(a.id)) : ALL_APPS;

  let count = 0;

  function el(tag, props = {}, children = []) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(props)) {
      if (key === 'text') node.textContent = value;
      else if (key === 'style') node.style.cssText = value;
      else node.setAttribute(key, value);
    }
    for (const child of children) node.append(child);
    return node;
  }

  function appLink(app) {
    return el('a', { href: app.href, 'data-app': app.id, title: app.note, class: 'vla-app' }, [
      el('span', {
        class: 'vla-ico',
        'aria-hidden': 'true',
        style: `background:${app.color}`,
        text: app.name[0],
      }),
      el('strong', { text: app.name }),
    ]);
  }

  class VlApps extends HTMLElement {
    connectedCallback() {
      if (this.dataset.ready) return;
      this.dataset.ready = '1';
      const id = `vla-panel-${++count}`;
      const button = el('button', {
        type: 'button',
        class: 'vla-btn',
        'aria-haspopup': 'dialog',
        'aria-expanded': 'false',
        'aria-controls': id,
        'aria-label': 'Velmora apps',
      });
      button.innerHTML =
        '<svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" fill="currentColor">' +
        '<circle cx="5" cy="5" r="2"/><circle cx="12" cy="5" r="2"/><circle cx="19" cy="5" r="2"/>' +
        '<circle cx="5" cy="12" r="2"/><circle cx="12" cy="12" r="2"/><circle cx="19" cy="12" r="2"/>' +
        '<circle cx="5" cy="19" r="2"/><circle cx="12" cy="19" r="2"/><circle cx="19" cy="19" r="2"/></svg>';
      const search = el('input', {
        type: 'search',
        class: 'vla-q',
        'aria-label': 'Search apps',
        placeholder: 'Search apps',
      });
      const close = el('button', { type: 'button', class: 'vla-x', 'aria-label': 'Close' });
      close.textContent = '×';
      const list = el('div', { class: 'vla-list' }, APPS.map(appLink));
      const panel = el(
        'div',
        { id, class: 'vla-panel', role: 'dialog', 'aria-label': 'Velmora apps', hidden: '' },
        [el('div', { class: 'vla-head' }, [search, close]), list],
      );
      this.append(button, panel);
      this.classList.add('vla-portal');

      const setOpen = (open) => {
        panel.hidden = !open;
        button.setAttribute('aria-expanded', String(open));
        if (open) search.focus();
      };
      button.addEventListener('click', () => setOpen(panel.hidden));
      close.addEventListener('click', () => {
        setOpen(false);
        button.focus();
      });
      panel.addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
          setOpen(false);
          button.focus();
        }
      });
      search.addEventListener('input', () => {
        const q = search.value.trim().toLowerCase();
        for (const link of list.querySelectorAll('a[data-app]')) {
          link.hidden = q !== '' && !link.textContent.toLowerCase().includes(q);
        }
      });
    }
  }

  customElements.define('vl-apps', VlApps);

  // Minimal look; hosts may restyle every class.
  const style = document.createElement('style');
  style.textContent =
    'vl-apps{position:relative;display:inline-block}' +
    '.vla-btn{background:none;border:0;color:inherit;cursor:pointer;padding:2px;display:inline-flex}' +
    '.vla-panel{position:absolute;right:0;top:100%;z-index:1000;width:280px;padding:10px;border-radius:12px;' +
    'background:#1f1b1a;color:#f5efe9;box-shadow:0 8px 30px #0008}' +
    '.vla-panel[hidden],.vla-app[hidden]{display:none}' +
    '.vla-head{display:flex;gap:6px;margin-bottom:8px}.vla-q{flex:1;min-width:0}' +
    '.vla-x{background:none;border:0;color:inherit;font-size:18px;cursor:pointer}' +
    '.vla-list{display:grid;grid-template-columns:repeat(3,1fr);gap:6px}' +
    '.vla-app{display:flex;flex-direction:column;align-items:center;gap:4px;padding:8px 4px;border-radius:8px;' +
    'color:inherit;text-decoration:none;font-size:12px}.vla-app:hover,.vla-app:focus-visible{background:#ffffff1a}' +
    '.vla-ico{display:grid;place-items:center;width:32px;height:32px;border-radius:8px;color:#fff;font-weight:600}';
  document.head.append(style);
})();

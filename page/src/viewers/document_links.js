// Links inside shown documents (Word documents, workbooks). A document may carry any link target, so
// only web addresses, mail addresses and links to a place in the same document are kept, and a kept
// link never navigates the viewer: a web or mail address is opened as a new window, which the desktop
// host hands to the user's browser or mail program, and an in-document link scrolls to its place.

const externalSchemes = new Set(['http:', 'https:', 'mailto:']);

// The kind of a link target: "anchor" (a place in this document), "external" (web or mail) or null
// (dropped). `webOnly` keeps only http and https, as workbooks do.
export function linkKind(href, { webOnly = false } = {}) {
  if (typeof href !== 'string') return null;
  const text = href.trim();
  if (text.startsWith('#')) return webOnly ? null : 'anchor';
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (webOnly) return url.protocol === 'http:' || url.protocol === 'https:' ? 'external' : null;
  return externalSchemes.has(url.protocol) ? 'external' : null;
}

export function openExternalLink(href) {
  window.open(href, '_blank', 'noopener,noreferrer');
}

function scrollToPlace(doc, fragment) {
  let name = fragment;
  try {
    name = decodeURIComponent(fragment);
  } catch {
    // Keep the fragment as written.
  }
  const target = doc.getElementById(name) ?? doc.getElementsByName(name)[0];
  target?.scrollIntoView({ block: 'start' });
}

// Handles every click on a link inside `root` (an element or a frame's document) for as long as
// `signal` is not aborted. Links are read from their attribute, never followed by the engine.
export function routeLinks(root, { signal, webOnly = false } = {}) {
  const doc = root.ownerDocument ?? root;
  root.addEventListener(
    'click',
    (event) => {
      const link = event.target?.closest?.('a[href]');
      if (!link || !root.contains(link)) return;
      event.preventDefault();
      const href = link.getAttribute('href');
      const kind = linkKind(href, { webOnly });
      if (kind === 'external') openExternalLink(href.trim());
      else if (kind === 'anchor') scrollToPlace(doc, href.trim().slice(1));
    },
    { capture: true, signal },
  );
}

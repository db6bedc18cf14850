// Measurements of what the page draws, taken inside the page the same way in Chromium (page.evaluate)
// and in the real host (a WebDriver script): whether a dock item's name tip and its lifted picture are
// drawn whole, whether a one-line title is cut with an ellipsis at its end and keeps its start, and
// where a wrapped name breaks. Each is a plain function of one argument, passed to the page as it
// stands.

// The dock item matching `selector` once its lift has finished: its tip's text, whether the tip shows,
// and whether the tip and the lifted item lie whole within the dock's scroller and the viewport (the
// scroller cuts whatever leaves it). null while the item is still moving.
export function dockTipReport(selector) {
  const button = document.querySelector(selector);
  if (!button || button.getAnimations().some((a) => a.playState === 'running')) return null;
  const tip = button.parentElement.querySelector('.dk-tip');
  const within = (inner, outer) =>
    inner.left >= outer.left - 0.5 &&
    inner.right <= outer.right + 0.5 &&
    inner.top >= outer.top - 0.5 &&
    inner.bottom <= outer.bottom + 0.5;
  const scroller = button.closest('.dock-ul').getBoundingClientRect();
  const viewport = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const tipBox = tip.getBoundingClientRect();
  const itemBox = button.getBoundingClientRect();
  return {
    name: tip.textContent,
    shown: getComputedStyle(tip).opacity === '1',
    lifted: getComputedStyle(button).transform !== 'none',
    tipWhole: within(tipBox, scroller) && within(tipBox, viewport),
    itemWhole: within(itemBox, scroller),
    tipAbove: tipBox.bottom <= itemBox.top,
  };
}

// What a person sees of the one-line text of the element matching `selector` (the `index`-th match):
// how many lines it takes, whether it is cut, whether the cut end draws an ellipsis, whether its start
// is shown (neither the element nor its text begins left of its container), and the full text in its
// own title or the nearest one around it.
export function titleReport([selector, index = 0]) {
  const el = document.querySelectorAll(selector)[index];
  if (!el) return null;
  const range = document.createRange();
  range.selectNodeContents(el);
  const rects = [...range.getClientRects()].filter((r) => r.width > 0);
  const box = el.getBoundingClientRect();
  const container = el.parentElement.getBoundingClientRect();
  return {
    text: el.textContent,
    title: el.closest('[title]')?.title ?? null,
    lines: new Set(rects.map((r) => Math.round(r.top))).size,
    cut: el.scrollWidth > el.clientWidth,
    ellipsis: getComputedStyle(el).textOverflow === 'ellipsis',
    startShown: box.left >= container.left - 0.5 && (rects[0]?.left ?? box.left) >= box.left - 0.5,
  };
}

// A title that is cut where it must be: one line, an ellipsis at its end, its start shown, and the
// whole text in its title.
export function cutTitle(text) {
  return { text, title: text, lines: 1, cut: true, ellipsis: true, startShown: true };
}

// Where the text of the element matching `selector` wraps: its text and the index of the first
// character of every line after the first.
export function lineBreaks(selector) {
  const el = document.querySelector(selector);
  if (!el) return null;
  const range = document.createRange();
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const breaks = [];
  let top = null;
  let at = 0;
  while (walker.nextNode()) {
    const node = walker.currentNode;
    for (let i = 0; i < node.length; i += 1, at += 1) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const rect = [...range.getClientRects()].find((r) => r.width > 0);
      if (!rect) continue;
      if (top !== null && Math.round(rect.top) > top) breaks.push(at);
      top = Math.round(rect.top);
    }
  }
  return { text: el.textContent, breaks };
}

// What dockTipReport gives for an item named `name` whose tip and lifted picture are drawn whole.
export function wholeTip(name) {
  return { name, shown: true, lifted: true, tipWhole: true, itemWhole: true, tipAbove: true };
}

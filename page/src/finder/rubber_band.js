// The selection rectangle: the pointer pressed on the item area's background and drawn across it
// selects every item the rectangle touches, in both views. With Shift or Ctrl (Command) held the items
// are added to what was selected. Which items a rectangle touches follows from the layout
// (item_list.js), not from the drawn elements, so a rectangle reaches items scrolled out of the window.

// How far the pointer moves before a press becomes a rectangle rather than a click.
const THRESHOLD = 4;

// api: the view's controller (view.js); list-side work goes through api.itemsIn(box) and
// api.selectBand(indexes, baseIds). Gives consumeClick(), true once for the click that ends a drawn
// rectangle, which must not clear the selection it made.
export function bindRubberBand(api, signal) {
  const area = api.el.items;
  let drag = null;
  let drewLast = false;

  // The pointer's place in the scrolled content of the area.
  function pointAt(event) {
    const box = area.getBoundingClientRect();
    return {
      x: event.clientX - box.left - area.clientLeft + area.scrollLeft,
      y: event.clientY - box.top - area.clientTop + area.scrollTop,
    };
  }

  function update(event) {
    const at = pointAt(event);
    const box = {
      left: Math.min(drag.from.x, at.x),
      top: Math.min(drag.from.y, at.y),
      right: Math.max(drag.from.x, at.x),
      bottom: Math.max(drag.from.y, at.y),
    };
    if (!drag.band) {
      if (box.right - box.left < THRESHOLD && box.bottom - box.top < THRESHOLD) return;
      drag.band = document.createElement('div');
      drag.band.className = 'f-band';
      drag.band.setAttribute('aria-hidden', 'true');
      area.append(drag.band);
    }
    Object.assign(drag.band.style, {
      left: `${box.left}px`,
      top: `${box.top}px`,
      width: `${box.right - box.left}px`,
      height: `${box.bottom - box.top}px`,
    });
    api.selectBand(api.itemsIn(box), drag.base);
  }

  function end() {
    if (!drag) return;
    drewLast = Boolean(drag.band);
    drag.band?.remove();
    drag = null;
  }

  const on = (type, handler) => area.addEventListener(type, handler, { signal });
  on('pointerdown', (event) => {
    if (event.button !== 0 || api.view.nodeOf(event.target) || area.getAttribute('role') !== 'listbox')
      return;
    // A press on the scroll bar scrolls.
    const box = area.getBoundingClientRect();
    if (event.clientX - box.left - area.clientLeft >= area.clientWidth) return;
    if (event.clientY - box.top - area.clientTop >= area.clientHeight) return;
    const adding = event.shiftKey || event.ctrlKey || event.metaKey;
    drag = { from: pointAt(event), band: null, base: adding ? api.selectedIds() : [] };
    drewLast = false;
    // A rectangle drawn across the area must not also select the page's text.
    event.preventDefault();
    area.setPointerCapture?.(event.pointerId);
    area.focus({ preventScroll: true });
  });
  on('pointermove', (event) => {
    if (drag) update(event);
  });
  on('pointerup', end);
  on('pointercancel', end);
  on('lostpointercapture', end);

  return {
    consumeClick() {
      const drew = drewLast;
      drewLast = false;
      return drew;
    },
  };
}

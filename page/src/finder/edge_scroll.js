// Scrolling the Finder's item area while a drag hovers near its top or bottom edge, so that a folder far
// down the list can be reached as a drop target: faster nearer the edge and, the longer the pointer
// stays there, up to three times faster. It runs on a timer rather than on animation frames, since
// WebKitGTK may draw no frames, and run no animation frame callbacks, while a drag is under way.

const ZONE_PX = 48;
const SPEED_PX = { slowest: 3, fastest: 24 };
const SPEEDUP = { perSecond: 1, most: 3 };
const FRAME_MS = 16;

// The speed, in pixels a frame's time, of a drag at (x, y) over an area whose box is `box`: negative
// near the top, positive near the bottom, 0 elsewhere and outside the area. WebKitGTK gives a drag's
// first dragenter the place (0, 0), which is never over the area.
export function edgeSpeed(box, x, y) {
  if (x < box.left || x > box.right || y < box.top || y > box.bottom) return 0;
  const zone = Math.min(ZONE_PX, box.height / 4);
  if (zone <= 0) return 0;
  const depth = y < box.top + zone ? box.top + zone - y : y > box.bottom - zone ? y - (box.bottom - zone) : 0;
  if (depth <= 0) return 0;
  const speed = SPEED_PX.slowest + (SPEED_PX.fastest - SPEED_PX.slowest) * Math.min(1, depth / zone);
  return y < box.top + zone ? -speed : speed;
}

// Watches drags over `area`; scrollBy(pixels) scrolls it and answers whether it moved. Listeners end
// with `signal`.
export function scrollAtEdges(area, scrollBy, signal) {
  let speed = 0;
  let timer = 0;
  let since = 0;
  let last = 0;

  function step() {
    timer = 0;
    if (!speed) return;
    const now = performance.now();
    since ||= now;
    const frames = last ? Math.min(4, (now - last) / FRAME_MS) : 1;
    last = now;
    const speedup = Math.min(SPEEDUP.most, 1 + ((now - since) / 1000) * SPEEDUP.perSecond);
    // At the end of the range there is nothing more to scroll until the drag moves.
    if (scrollBy(speed * speedup * frames)) timer = setTimeout(step, FRAME_MS);
  }

  function set(next) {
    if (!next) {
      since = 0;
      last = 0;
    }
    speed = next;
    if (speed && !timer) timer = setTimeout(step, 0);
  }

  const on = (type, handler) => area.addEventListener(type, handler, { signal });
  // An engine may fire only dragenter as the pointer moves onto another item, and dragover only with
  // the next move, so both tell where the pointer is.
  for (const type of ['dragenter', 'dragover']) {
    on(type, (event) => set(edgeSpeed(area.getBoundingClientRect(), event.clientX, event.clientY)));
  }
  on('dragleave', (event) => {
    if (event.relatedTarget instanceof Node && area.contains(event.relatedTarget)) return;
    const box = area.getBoundingClientRect();
    const inside =
      event.clientX > box.left &&
      event.clientX < box.right &&
      event.clientY > box.top &&
      event.clientY < box.bottom;
    if (!inside) set(0);
  });
  for (const type of ['drop', 'dragend']) on(type, () => set(0));
  signal?.addEventListener('abort', () => {
    set(0);
    clearTimeout(timer);
  });
}

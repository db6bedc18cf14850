// The in-page half of the Finder benchmark, run in Chromium (page.evaluate) and in the real host
// (WebDriver's execute, polled) alike, so it stands on its own: it is sent to the engine as source text.
// It needs a Finder window already showing the folder to measure. `what` picks the measurement:
//
// - "listing": the view reloads its location (a click on the path bar's last entry); the time runs from
//   the moment the listing's response body has been read to the end of the first frame painted after
//   the items in view are drawn, in grid and in list view. The baseline, in the same page and run,
//   inserts plain list items with the names of the folder `baselineFolder` (10,000 of them) into a box
//   of the item area's size and paints them.
// - "keys": the time the item area's own key handler takes for one ArrowRight among the items (a
//   press's share of a burst of ten between frames, median over the bursts), beside a plain handler that
//   moves an aria-selected attribute between two list items and scrolls the new one into view.
// - "paging": from the first item, PageDown until the last (or `maxPresses` times), a press every
//   `interval` ms (33: thirty a second, as fast as a held key repeats): the page's script between two animation frames (the key
//   handlers, what they draw, the scroll handling and the drawing put off until after a frame), each
//   press's own handler, and End from the first item: its script until the frame that paints the last
//   item, and what it put off until after that frame.
export async function measureFinder({
  what,
  rounds = 5,
  presses = 200,
  count,
  baselineFolder,
  interval = 33,
  maxPresses = Infinity,
}) {
  const view = document.querySelector('.finder');
  const area = view.querySelector('.f-items');
  const nextPaint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const press = (target, key) =>
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  const selectedPosition = () =>
    Number(
      document
        .getElementById(area.getAttribute('aria-activedescendant') ?? '')
        ?.getAttribute('aria-posinset') ?? 0,
    );
  const mode = (name) => {
    view.querySelector(name === 'grid' ? '.f-vg' : '.f-vl').click();
    return nextPaint();
  };
  const setsize = () => Number(area.querySelector('.f-it')?.getAttribute('aria-setsize') ?? 0);
  if (setsize() !== count) throw new Error(`the view lists ${setsize()} items, not ${count}`);

  // A box of the item area's size and place, above everything, for the plain baselines.
  const box = document.createElement('div');
  const rect = area.getBoundingClientRect();
  Object.assign(box.style, {
    position: 'fixed',
    left: `${rect.left}px`,
    top: `${rect.top}px`,
    width: `${rect.width}px`,
    height: `${rect.height}px`,
    overflow: 'auto',
    background: '#fff',
    zIndex: '100000',
  });
  const escape = (text) =>
    text.replace(
      /[&<>"']/g,
      (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c],
    );
  const plainList = (names) => {
    document.body.append(box);
    // eslint-disable-next-line no-unsanitized/property -- the baseline is the plain way; its names are escaped above.
    box.innerHTML = `<ul>${names.map((n) => `<li>${escape(n)}</li>`).join('')}</ul>`;
  };

  async function listing() {
    const names = (await window.vl.drive.driveApi.list(baselineFolder)).items.map((n) => n.name);
    // The moment the next listing body has been read, and the paint that follows it.
    const readJson = Response.prototype.json;
    let onListing = null;
    Response.prototype.json = async function json() {
      const value = await readJson.call(this);
      if (onListing && this.url.includes('/drive/v1/list')) {
        const done = onListing;
        onListing = null;
        const start = performance.now();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
      }
      return value;
    };
    async function finderRound() {
      const painted = new Promise((resolve) => {
        onListing = resolve;
      });
      view.querySelector('.f-path button:last-of-type').click();
      const ms = await painted;
      if (
        setsize() !== count ||
        selectedPosition() !== 0 ||
        area.querySelector('.f-it').getAttribute('aria-posinset') !== '1'
      ) {
        throw new Error(`painted without the first items of ${count}`);
      }
      return ms;
    }
    async function baselineRound() {
      const start = performance.now();
      plainList(names);
      await nextPaint();
      const ms = performance.now() - start;
      box.remove();
      box.replaceChildren();
      await nextPaint();
      return ms;
    }
    const results = {};
    try {
      for (const name of ['grid', 'list']) {
        await mode(name);
        const finder = [];
        const baseline = [];
        for (let r = 0; r < rounds; r += 1) {
          baseline.push(await baselineRound());
          finder.push(await finderRound());
          await nextPaint();
        }
        results[name] = {
          finder: median(finder),
          baseline: median(baseline),
          finderRuns: finder,
          baselineRuns: baseline,
        };
      }
    } finally {
      Response.prototype.json = readJson;
    }
    return results;
  }

  // ArrowRight pressed `presses` times on `target`, in bursts of ten between painted frames. A burst is
  // timed as a whole and each press gets its share: WebKit's clock moves in whole milliseconds here, so
  // timing single presses would only ever read 0, 1, 2 or 3 ms.
  async function timePresses(target) {
    const BURST = 10;
    const perPress = [];
    for (let pressed = 0; pressed < presses; pressed += BURST) {
      const start = performance.now();
      for (let i = 0; i < BURST; i += 1) press(target, 'ArrowRight');
      perPress.push((performance.now() - start) / BURST);
      await nextPaint();
    }
    return perPress;
  }

  async function keys() {
    await mode('grid');
    area.focus();
    // WebKit matches :focus-within only in the active window.
    const focused = area.matches(':focus-within');
    const keyTimes = await timePresses(area);
    if (area.querySelectorAll('[aria-selected="true"]').length !== 1)
      throw new Error('not one item selected');
    plainList(Array.from({ length: 10000 }, (_, i) => `Item ${i}`));
    const list = box.querySelectorAll('li');
    let index = 0;
    box.addEventListener('keydown', () => {
      list[index].removeAttribute('aria-selected');
      index = Math.min(list.length - 1, index + 1);
      list[index].setAttribute('aria-selected', 'true');
      list[index].scrollIntoView({ block: 'nearest' });
    });
    await nextPaint();
    const plainTimes = await timePresses(box);
    box.remove();
    return { finder: median(keyTimes), baseline: median(plainTimes), focused };
  }

  // PageDown from the first item to the last, one press every `interval` ms as a held key repeats, with
  // the page's script counted between animation frames: the presses' handlers (what they draw
  // included), the list's own scroll handling, and what the page put off to animation frame callbacks
  // and timers. The scroll listeners here frame the list's: at the target, one that captures runs before
  // it, one added later after it; the page's callbacks are timed by wrapping the two functions that
  // schedule them, which the bench itself uses only in the form it kept before.
  const realRaf = window.requestAnimationFrame.bind(window);
  const realTimeout = window.setTimeout.bind(window);
  const paint = () => new Promise((resolve) => realRaf(() => realTimeout(resolve, 0)));
  const wait = (ms) => new Promise((resolve) => realTimeout(resolve, ms));
  async function paging() {
    area.focus();
    press(area, 'Home');
    await paint();
    await paint();
    let frameMs = 0;
    const frames = [];
    const pressMs = [];
    let counting = true;
    const tick = () => {
      frames.push(frameMs);
      frameMs = 0;
      if (counting) realRaf(tick);
    };
    const timed = (callback) =>
      function run(...args) {
        const start = performance.now();
        try {
          return callback.apply(this, args);
        } finally {
          frameMs += performance.now() - start;
        }
      };
    let scrollStart = 0;
    const beforeScroll = () => {
      scrollStart = performance.now();
    };
    const afterScroll = () => {
      frameMs += performance.now() - scrollStart;
    };
    const timedPress = (key) => {
      const start = performance.now();
      press(area, key);
      const ms = performance.now() - start;
      frameMs += ms;
      return ms;
    };
    area.addEventListener('scroll', beforeScroll, { capture: true });
    area.addEventListener('scroll', afterScroll);
    window.requestAnimationFrame = (callback) => realRaf(timed(callback));
    window.setTimeout = (callback, ...rest) =>
      realTimeout(typeof callback === 'function' ? timed(callback) : callback, ...rest);
    let end;
    let endAfter;
    let selectedBeforeEnd;
    try {
      realRaf(tick);
      while (selectedPosition() < count && pressMs.length < maxPresses) {
        pressMs.push(timedPress('PageDown'));
        await wait(interval);
      }
      await paint();
      await paint();
      counting = false;
      selectedBeforeEnd = selectedPosition();
      timedPress('Home');
      await paint();
      await paint();
      // End: its press and the page's script before the frame that paints the last item (the scroll
      // handling, the animation frame callbacks); then what it put off until after that frame.
      frameMs = 0;
      timedPress('End');
      await new Promise((resolve) => realRaf(resolve));
      end = frameMs;
      await paint();
      await paint();
      endAfter = frameMs - end;
    } finally {
      counting = false;
      window.requestAnimationFrame = realRaf;
      window.setTimeout = realTimeout;
      area.removeEventListener('scroll', beforeScroll, { capture: true });
      area.removeEventListener('scroll', afterScroll);
    }
    if (selectedPosition() !== count) throw new Error('End did not reach the last item');
    const sorted = [...frames].sort((a, b) => a - b);
    return {
      presses: pressMs.length,
      reached: selectedBeforeEnd,
      interval,
      frames: frames.length,
      maxFrame: sorted.at(-1),
      p99Frame: sorted[Math.floor(sorted.length * 0.99)],
      medianFrame: median(frames),
      framesOver16: frames.filter((ms) => ms > 16).length,
      maxPress: Math.max(...pressMs),
      medianPress: median(pressMs),
      end,
      endAfter,
    };
  }

  if (what === 'listing') return listing();
  if (what === 'keys') return keys();
  if (what === 'paging') return paging();
  throw new Error(`nothing to measure as ${what}`);
}

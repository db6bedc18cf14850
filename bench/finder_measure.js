// The in-page half of the Finder benchmark, run in Chromium (page.evaluate) and in the real host
// (WebDriver's execute/async) alike. It needs a Finder window already showing the benchmark folder.
//
// Listing to paint: the view reloads its location (a click on the path bar's last entry); the time runs
// from the moment the listing's response body has been read to the end of the first frame painted
// after the items are in the document. The baseline, in the same page and run, inserts the same names
// as plain list items into a box of the item area's size and paints them.
//
// Selection: the time the item area's own key handler takes for one ArrowRight among the items (a
// press's share of a burst of ten between frames, median over the bursts), beside a plain handler that
// moves an aria-selected attribute between two list items and scrolls the new one into view.
export async function measureFinder({ rounds, presses, count }) {
  const view = document.querySelector('.finder');
  const area = view.querySelector('.f-items');
  const nextPaint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const BURST = 10;
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const names = [...area.querySelectorAll('.f-it')].map((el) => el.title);
  if (names.length !== count) throw new Error(`the view shows ${names.length} items, not ${count}`);

  // ArrowRight pressed `presses` times on `target`, in bursts of ten between painted frames. A burst is
  // timed as a whole and each press gets its share: WebKit's clock moves in whole milliseconds here, so
  // timing single presses would only ever read 0, 1, 2 or 3 ms.
  const timePresses = async (target) => {
    const perPress = [];
    for (let pressed = 0; pressed < presses; pressed += BURST) {
      const start = performance.now();
      for (let i = 0; i < BURST; i += 1) {
        target.dispatchEvent(
          new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }),
        );
      }
      perPress.push((performance.now() - start) / BURST);
      await nextPaint();
    }
    return perPress;
  };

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
    const shown = area.getElementsByClassName('f-it').length;
    if (shown !== count) throw new Error(`painted with ${shown} items in the document, not ${count}`);
    return ms;
  }

  const rect = area.getBoundingClientRect();
  const box = document.createElement('div');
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
  async function baselineRound() {
    document.body.append(box);
    const start = performance.now();
    // eslint-disable-next-line no-unsanitized/property -- the baseline is the plain way; its names are escaped above.
    box.innerHTML = `<ul>${names.map((n) => `<li>${escape(n)}</li>`).join('')}</ul>`;
    await nextPaint();
    const ms = performance.now() - start;
    return ms;
  }

  const results = {};
  try {
    for (const mode of ['grid', 'list']) {
      view.querySelector(mode === 'grid' ? '.f-vg' : '.f-vl').click();
      await nextPaint();
      const finder = [];
      const baseline = [];
      for (let r = 0; r < rounds; r += 1) {
        baseline.push(await baselineRound());
        box.remove();
        box.replaceChildren();
        await nextPaint();
        finder.push(await finderRound());
        await nextPaint();
      }
      results[mode] = { finder: median(finder), baseline: median(baseline) };
    }
  } finally {
    Response.prototype.json = readJson;
  }

  // Selection among the items of the grid.
  view.querySelector('.f-vg').click();
  await nextPaint();
  area.focus();
  // WebKit matches :focus-within only in the active window, and the Finder draws differently without it.
  const focused = area.matches(':focus-within');
  const keyTimes = await timePresses(area);
  const selected = area.querySelectorAll('[aria-selected="true"]').length;
  if (selected !== 1) throw new Error(`${selected} items selected after the presses`);

  document.body.append(box);
  // eslint-disable-next-line no-unsanitized/property -- the baseline is the plain way; its names are escaped above.
  box.innerHTML = `<ul>${names.map((n) => `<li>${escape(n)}</li>`).join('')}</ul>`;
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
  results.select = { finder: median(keyTimes), baseline: median(plainTimes), focused };
  return results;
}

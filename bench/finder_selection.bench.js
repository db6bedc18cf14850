// Several items at once in the Finder, in Chromium against devsuite, whose store is seeded with the
// folders at start:
// - Ctrl+A and then Shift+ArrowDown in a folder of 100,000 items: each key handler's own time (the
//   dispatch of the key press, median over rounds; goal under 5 ms), beside a plain handler that moves
//   an aria-selected attribute between two of 10,000 list items, in the same page and run;
// - trashing 1,000 selected items with Delete, from the key press to the closing notice, beside 1,000
//   trash requests sent by a plain loop at the same concurrency from the same page (goal: a ratio of at
//   most 1.2). Between rounds the items are put back through the drive client, untimed.
// devsuite needs the dev port, so as root the bench re-runs itself in a network namespace of its own.
import { median, runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { launchChromium } = await import('../tests/support/chromium.js');
const { startDevsuite } = await import('../tests/support/devsuite.js');
const { passwordGrant } = await import('../tests/support/auth.js');
const { openFinder, openFinderPage, routeFinderPage } = await import('../tests/browser/finder_page.js');

// The concurrency the Finder's batches use, read from its source so that the loop matches it.
const { readFileSync } = await import('node:fs');
const BATCH_CONCURRENCY = Number(
  readFileSync(new URL('../page/src/finder/batch.js', import.meta.url), 'utf8').match(
    /BATCH_CONCURRENCY = (\d+)/,
  )[1],
);
const BIG = 100000;
const TRASHED = 1000;
const KEY_ROUNDS = 9;
const TRASH_ROUNDS = 3;
const fmt = (ms) => ms.toFixed(ms < 10 ? 2 : 0);

// Runs in the page, on a view showing the big folder: the dispatch time of Ctrl+A and of the
// Shift+ArrowDown after it, per round, and of a plain attribute move among 10,000 list items.
async function keyTimesInPage({ rounds }) {
  const area = document.querySelector('.finder .f-items');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const press = (target, key, init = {}) => {
    const start = performance.now();
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
    return performance.now() - start;
  };
  area.focus();
  const all = [];
  const extend = [];
  for (let round = 0; round < rounds; round += 1) {
    press(area, 'Home');
    await frame();
    all.push(press(area, 'a', { ctrlKey: true }));
    await frame();
    extend.push(press(area, 'ArrowDown', { shiftKey: true }));
    await frame();
  }
  const selected = area.querySelectorAll('.f-it[aria-selected="true"]').length;
  const box = document.createElement('ul');
  box.tabIndex = 0;
  box.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:400px;overflow:auto;margin:0';
  const items = Array.from({ length: 10000 }, (_, i) => {
    const li = document.createElement('li');
    li.textContent = `Item ${i}`;
    return li;
  });
  box.append(...items);
  document.body.append(box);
  let index = 0;
  box.addEventListener('keydown', () => {
    items[index].removeAttribute('aria-selected');
    index = Math.min(items.length - 1, index + 1);
    items[index].setAttribute('aria-selected', 'true');
    items[index].scrollIntoView({ block: 'nearest' });
  });
  await frame();
  const plain = [];
  for (let round = 0; round < rounds; round += 1) {
    plain.push(press(box, 'ArrowDown'));
    await frame();
  }
  box.remove();
  return { all, extend, plain, selected };
}

// Runs in the page: Ctrl+A and Delete on the view's item area, timed to the closing notice.
async function trashInPage({ count }) {
  const area = document.querySelector('.finder .f-items');
  area.focus();
  const start = performance.now();
  area.dispatchEvent(
    new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true, cancelable: true }),
  );
  area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true, cancelable: true }));
  const done = `Moved ${count} items to Trash`;
  await new Promise((resolve) => {
    const check = () =>
      document.querySelector('#toast')?.textContent.startsWith(done) ? resolve() : setTimeout(check, 5);
    check();
  });
  return performance.now() - start;
}

// Runs in the page: `call` for every id, `concurrency` at a time, by a plain loop; its time.
async function loopInPage({ ids, op, concurrency }) {
  const api = window.vl.drive.driveApi;
  let next = 0;
  const start = performance.now();
  const worker = async () => {
    while (next < ids.length) {
      const id = ids[next];
      next += 1;
      await api[op](id);
    }
  };
  await Promise.all(Array.from({ length: concurrency }, worker));
  return performance.now() - start;
}

// One devsuite, and one signed-in Finder page on it, for `run(page, idOf)`; idOf(name) is the id of a
// folder of the root.
async function withFinderPage(folders, run) {
  const devsuite = await startDevsuite({ args: folders.flatMap((f) => ['--seed-folder', f]) });
  const browser = await launchChromium();
  try {
    await routeFinderPage(browser);
    const page = await openFinderPage(browser, { tokens: await passwordGrant() });
    const root = await page.evaluate(async () => (await window.vl.drive.driveApi.list(null)).items);
    await run(page, (name) => root.find((n) => n.name === name).id);
  } finally {
    await browser.close();
    await devsuite.stop();
  }
}

const inPageOf = (page) => (fn, arg) => page.evaluate(`(${fn.toString()})(${JSON.stringify(arg)})`);

await withFinderPage([`Select ${BIG}=${BIG}`], async (page, idOf) => {
  await openFinder(page, { t: 'folder', id: idOf(`Select ${BIG}`) });
  const keys = await inPageOf(page)(keyTimesInPage, { rounds: KEY_ROUNDS });
  if (keys.selected < 2) throw new Error('the selection did not grow');
  const plain = median(keys.plain);
  console.log(
    `Chromium Ctrl+A among ${BIG.toLocaleString('en')}: key handler ${fmt(median(keys.all))} ms; then Shift+ArrowDown ${fmt(median(keys.extend))} ms (goal under 5 ms each); plain attribute move ${fmt(plain)} ms (baseline, same run), ratios ${(median(keys.all) / Math.max(plain, 0.01)).toFixed(2)} and ${(median(keys.extend) / Math.max(plain, 0.01)).toFixed(2)}`,
  );
});

// A store of its own without the big folder: devsuite's trash request walks the store, and 100,000
// more nodes there would make both sides of the comparison mostly devsuite.
await withFinderPage([`Trash ${TRASHED}=${TRASHED}`, `Loop ${TRASHED}=${TRASHED}`], async (page, idOf) => {
  const inPage = inPageOf(page);
  const trashFolder = idOf(`Trash ${TRASHED}`);
  const loopFolder = idOf(`Loop ${TRASHED}`);
  const idsIn = async (folder) =>
    (await page.evaluate((f) => window.vl.drive.driveApi.list(f), folder)).items.map((n) => n.id);
  const loopIds = await idsIn(loopFolder);
  const trashIds = await idsIn(trashFolder);
  const finderTimes = [];
  const loopTimes = [];
  for (let round = 0; round < TRASH_ROUNDS; round += 1) {
    loopTimes.push(await inPage(loopInPage, { ids: loopIds, op: 'trash', concurrency: BATCH_CONCURRENCY }));
    await inPage(loopInPage, { ids: loopIds, op: 'restore', concurrency: BATCH_CONCURRENCY });
    await openFinder(page, { t: 'folder', id: trashFolder });
    finderTimes.push(await inPage(trashInPage, { count: trashIds.length }));
    await inPage(loopInPage, { ids: trashIds, op: 'restore', concurrency: BATCH_CONCURRENCY });
  }
  const finder = median(finderTimes);
  const loop = median(loopTimes);
  console.log(
    `Chromium trashing ${TRASHED.toLocaleString('en')} selected items: ${fmt(finder)} ms (rounds ${finderTimes.map(fmt).join(', ')}); ${TRASHED.toLocaleString('en')} trash requests by a plain loop, ${BATCH_CONCURRENCY} at a time: ${fmt(loop)} ms (baseline, same run; rounds ${loopTimes.map(fmt).join(', ')}); ratio ${(finder / loop).toFixed(2)} (goal at most 1.2)`,
  );
});

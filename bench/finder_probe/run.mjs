// PROBE='host|chromium|both variant1,variant2 reps' node bench/finder_probe/run.mjs
// Runs the variants of variants.js through probe.js in a fresh page of each engine, in the order given.
import { runInOwnNetwork } from '../bench_support.js';
runInOwnNetwork(import.meta.url);
const { probe } = await import('./probe.js');
const { itemsMarkup } = await import('../../page/src/finder/markup.js');
const { variants } = await import('./variants.js');
const { startFinderHost, openHostFinder } = await import('../../tests/host/finder_host.js');
const { launchChromium } = await import('../../tests/support/chromium.js');
const { openFinder, openFinderPage, routeFinderPage } = await import('../../tests/browser/finder_page.js');

const [engine = 'both', list = 'grid', repsArg = '1'] = (process.env.PROBE ?? '').split(' ');
const names = list.split(',');
const reps = Number(repsArg);
const fileNames = ['Report {i}.pdf', 'photo-{i}.jpg', 'Budget {i}.xlsx', 'notes {i}.txt', 'song {i}.mp3'];
const mimes = {
  pdf: 'application/pdf',
  jpg: 'image/jpeg',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  txt: 'text/plain',
  mp3: 'audio/mpeg',
};
const nodes = [];
for (let i = 0; i < 10000; i += 1) {
  if (i < 1000) {
    const name = fileNames[i % 5].replace('{i}', String(i));
    nodes.push({
      id: `n${i}`,
      kind: 'file',
      name,
      size: 1234 * i,
      mime: mimes[name.split('.').pop()],
      updatedAt: '2026-12-01T10:00:00Z',
    });
  } else nodes.push({ id: `n${i}`, kind: 'folder', name: `Folder ${i}`, updatedAt: '2026-12-01T10:00:00Z' });
}
const coll = new Intl.Collator(undefined, { numeric: true });
nodes.sort((a, b) =>
  (a.kind === 'folder') !== (b.kind === 'folder')
    ? a.kind === 'folder'
      ? -1
      : 1
    : coll.compare(a.name, b.name),
);

const parts = await startFinderHost();
try {
  await openHostFinder(parts.session, { t: 'folder', id: null });
  let page = null,
    browser = null;
  if (engine !== 'host') {
    browser = await launchChromium();
    await routeFinderPage(browser);
    page = await openFinderPage(browser, { tokens: parts.tokens });
    await openFinder(page, { t: 'folder', id: null });
  }
  if (process.env.WARM)
    await parts.session.execute(
      `const st = document.createElement('style'); st.id = 'probe-css'; document.head.append(st); `,
    );
  if (process.env.WARM === 'focus')
    await parts.session.execute(`document.querySelector('.finder .f-items').focus();`);
  for (let r = 0; r < reps; r += 1) {
    for (const name of names) {
      const v = variants[name];
      const mode = v.mode;
      let markup = itemsMarkup(nodes, mode).toString();
      const extra = v.cssFromMarkup ? v.cssFromMarkup(markup) : '';
      if (v.markup) markup = v.markup(markup, nodes);
      const args = {
        markup,
        css: (v.css ?? '') + extra,
        mode,
        presses: 100,
        rounds: 3,
        dropAria: !!v.dropAria,
      };
      const runs = [];
      if (engine !== 'host')
        runs.push(['chromium', () => page.evaluate(`(${probe.toString()})(${JSON.stringify(args)})`)]);
      if (engine !== 'chromium')
        runs.push([
          'host',
          async () => {
            await parts.session.execute(
              `window.vlP = null; (${probe.toString()})(arguments[0]).then((r) => { window.vlP = r; }, (e) => { window.vlP = { error: String(e) }; });`,
              [args],
            );
            let res = null;
            while (!res) {
              await new Promise((s) => setTimeout(s, 1000));
              res = await parts.session.execute('return window.vlP;');
            }
            return res;
          },
        ]);
      for (const [eng, fn] of runs) {
        const res = await fn();
        console.log(`${eng} ${name} ${JSON.stringify(res)}`);
      }
    }
  }
  await browser?.close();
} finally {
  await parts.stop();
}

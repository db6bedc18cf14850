// PROBE='host|chromium|both variant1,variant2 reps [MiB]' node bench/upload_probe/run.mjs
// Sends a random file (256 MiB by default) to devsuite from a page of each engine in each of the ways
// probe.js knows, in the order given, and prints each run's timings; in the host also the web
// process's peak resident memory above its level before the run (MiB). `make bench` does not run it:
// it is how the way the Finder sends chunks was chosen.
import { runInOwnNetwork, residentKiB, webProcessesBelow } from '../bench_support.js';

runInOwnNetwork(import.meta.url);

const { mkdtempSync, readdirSync, rmSync, writeFileSync } = await import('node:fs');
const { tmpdir } = await import('node:os');
const path = (await import('node:path')).default;
const { probeUpload } = await import('./probe.js');
const { launchChromium } = await import('../../tests/support/chromium.js');
const { startDevsuite } = await import('../../tests/support/devsuite.js');
const { passwordGrant } = await import('../../tests/support/auth.js');
const { startHostOnStartPage } = await import('../../tests/support/host_page.js');
const { startUrl, profile, repoRoot } = await import('../../tests/support/paths.js');
const { pickFile, writeRandomFile } = await import('../../tests/browser/drive_page.js');
const { scriptCall } = await import('../../tests/browser/finder_drop.js');

const [engine = 'both', list = 'slice-fetch', repsArg = '1', mibArg = '256'] = (
  process.env.PROBE ?? ''
).split(' ');
const variants = list.split(',');
const reps = Number(repsArg);
const SIZE = Number(mibArg) * 1024 * 1024;
const api = `${profile.VL_API_BASE}/drive/v1`;
const workerFile = readdirSync(path.join(repoRoot, 'page/dist/app')).find((f) =>
  f.startsWith('upload_chunk_worker'),
);
const workerUrl = `/desktop/app/${workerFile}`;

const dir = mkdtempSync(path.join(tmpdir(), 'vl-upload-probe-'));
const file = path.join(dir, 'probe.bin');
writeRandomFile(file, SIZE);
const devsuite = await startDevsuite();
const parts = {};
let browser;
try {
  const { access_token: token } = await passwordGrant();
  const args = (variant) => ({ api, token, variant, workerUrl });
  const runs = [];
  if (engine !== 'chromium') {
    const session = await startHostOnStartPage(parts, { scriptTimeoutMs: 240000 });
    await session.execute(
      "const i = document.createElement('input'); i.type = 'file'; i.id = 'vl-pick'; document.body.append(i);",
    );
    await session.chooseFiles('#vl-pick', [file]);
    await session.execute("window.vlPicked = document.getElementById('vl-pick').files[0];");
    const web = webProcessesBelow(parts.driver.pid);
    runs.push(async (variant) => {
      const idle = web.map((pid) => residentKiB(pid, 'VmRSS'));
      for (const pid of web) writeFileSync(`/proc/${pid}/clear_refs`, '5');
      const t = await session.execute(scriptCall(probeUpload), [args(variant)]);
      t.peakMiB = Math.round(Math.max(...web.map((pid, i) => residentKiB(pid, 'VmHWM') - idle[i])) / 1024);
      return ['host', t];
    });
  }
  if (engine !== 'host') {
    browser = await launchChromium();
    const page = await browser.newPage();
    await page.goto(startUrl);
    await pickFile(page, file);
    runs.push(async (variant) => ['chromium', await page.evaluate(probeUpload, args(variant))]);
  }
  for (let r = 0; r < reps; r += 1)
    for (const variant of variants)
      for (const probe of runs) {
        const [name, t] = await probe(variant);
        console.log(`${name.padEnd(8)} ${variant.padEnd(14)} ${JSON.stringify(t)}`);
      }
} finally {
  await browser?.close();
  await parts.session?.delete();
  await parts.driver?.stop();
  await parts.xvfb?.stop();
  await parts.host?.cleanup();
  await devsuite.stop();
  rmSync(dir, { recursive: true, force: true });
}

// A page on the site's origin with the product's drive client loaded (tests/support/auth.js builds and
// routes it), signed in with real devsuite tokens when given some. Shared by the drive browser tests and
// the upload and digest benchmarks.
import { closeSync, openSync, writeSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import {
  modulePagePath,
  openModulePage,
  routeModulePage,
  siteOrigin,
  storeSession,
} from '../support/auth.js';

export const driveModules = {
  session: 'page/src/session.js',
  auth: 'page/src/auth.js',
  drive: 'page/src/drive.js',
  upload: 'page/src/drive_upload.js',
};

// `browser` is what launchChromium returns. Without tokens the page is signed out and needs no devsuite.
export async function openDrivePage(browser, { tokens } = {}) {
  await routeModulePage(browser.context, { modules: driveModules, boot: false });
  const page = await browser.newPage();
  if (tokens) await storeSession(page, tokens);
  await openModulePage(page);
  // While a route is set, every request of the context passes through the test process, chunk bodies
  // included; the loaded page needs the route no longer, so drive traffic goes straight to devsuite.
  await browser.context.unroute(`${siteOrigin}${modulePagePath}**`);
  await page.evaluate(() => window.vl.session.loadSession());
  return page;
}

// Runs driveApi[op](...args) in the page. Errors come back as plain records, since an error object
// thrown inside the page loses its class and its status on the way out.
export function driveCall(page, op, ...args) {
  return page.evaluate(
    async ([name, callArgs]) => {
      try {
        return { value: await window.vl.drive.driveApi[name](...callArgs) };
      } catch (e) {
        return { error: { name: e.name, status: e.status, message: e.message } };
      }
    },
    [op, args],
  );
}

// Adds a file input to the page and puts a file from disk into it, as a person choosing a file would.
// Returns nothing; the page reaches the file as window.vlPicked.
export async function pickFile(page, filePath) {
  await page.evaluate(() => {
    let input = document.getElementById('vl-test-pick');
    if (!input) {
      input = document.createElement('input');
      input.type = 'file';
      input.id = 'vl-test-pick';
      input.setAttribute('aria-label', 'File to upload');
      document.body.append(input);
    }
  });
  await page.setInputFiles('#vl-test-pick', filePath);
  await page.evaluate(() => {
    window.vlPicked = document.getElementById('vl-test-pick').files[0];
  });
}

// Writes `size` random bytes to `filePath` a slice at a time, so that a file of hundreds of MiB never
// sits in memory whole.
export function writeRandomFile(filePath, size) {
  const fd = openSync(filePath, 'w');
  try {
    for (let written = 0; written < size;) {
      const slice = randomBytes(Math.min(16 * 1024 * 1024, size - written));
      writeSync(fd, slice);
      written += slice.length;
    }
  } finally {
    closeSync(fd);
  }
}

// Runs in the page (either engine; a plain function, so the host tests send it through WebDriver):
// from now on window.vlDigests lists, in order, the file digest each upload's last chunk worker worked
// out ({ hex }), and 'error' for every chunk worker that could not run. Calling it again starts a new
// list.
export function recordDigestWorkersInPage() {
  window.vlDigests = [];
  if (window.vlWorkerBefore) return;
  const Original = window.Worker;
  window.vlWorkerBefore = Original;
  window.Worker = class extends Original {
    constructor(url, options) {
      super(url, options);
      if (!String(url).includes('upload_chunk_worker')) return;
      this.addEventListener('message', (event) => {
        const hex = event.data?.hashed?.hex;
        if (hex) window.vlDigests.push({ hex });
      });
      this.addEventListener('error', () => window.vlDigests.push('error'));
    }
  };
}

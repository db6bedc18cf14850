// What the host hands to the desktop's system opener, observed without any test code in the product:
// a desktop entry whose command appends its argument to a file is made the default handler of every
// scheme the tests care about, in the test's own XDG folders (the host's GIO reads them from
// XDG_DATA_HOME and XDG_CONFIG_HOME). Also small HTTP servers on chosen loopback addresses, so that a
// test can place pages on a suite host, an app host or an outside host.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const entryName = 'vl-test-recorder.desktop';
// Schemes the host may legitimately open, and kinds it must never open: a call for one of these lands
// in the log too, so that a test can see that it did not happen.
const handledTypes = [
  'x-scheme-handler/http',
  'x-scheme-handler/https',
  'x-scheme-handler/mailto',
  'x-scheme-handler/tel',
  'x-scheme-handler/velmoradesktop',
  'x-scheme-handler/vlhost',
  'x-scheme-handler/blob',
  'text/plain',
  'inode/directory',
];

export function installRecordingOpener(dirs) {
  const log = path.join(dirs.home, 'opened.log');
  const script = path.join(dirs.home, 'record-open.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);

  const applications = path.join(dirs.data, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    path.join(applications, entryName),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Opener recorder',
      `Exec=${script} %u`,
      'NoDisplay=true',
      `MimeType=${handledTypes.join(';')};`,
      '',
    ].join('\n'),
  );
  writeFileSync(
    path.join(dirs.config, 'mimeapps.list'),
    ['[Default Applications]', ...handledTypes.map((type) => `${type}=${entryName}`), ''].join('\n'),
  );
  return {
    log,
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

// An HTTP server on `address` (a loopback address) at a free port; `routes` maps a path to the HTML it
// answers. Resolves to { origin, close }.
export function startPageServer(address, routes) {
  const server = http.createServer((request, response) => {
    const pathname = new URL(request.url, 'http://x').pathname;
    const page = routes[pathname];
    response.writeHead(page === undefined ? 404 : 200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(typeof page === 'function' ? page(request) : (page ?? 'not found'));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, address, () =>
      resolve({
        origin: `http://${address}:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
      }),
    );
  });
}

// A real click through WebDriver's element click, which the page sees as a user gesture (a script's
// element.click() is not one, and the web view blocks windows that scripts open without a gesture).
export async function clickAsUser(driver, session, selector) {
  const call = async (method, suffix, body) => {
    const response = await fetch(`${driver.base}/session/${session.id}${suffix}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${suffix}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  };
  const element = await call('POST', '/element', { using: 'css selector', value: selector });
  const id = element['element-6066-11e4-a52e-4f735466cecf'];
  await call('POST', `/element/${id}/click`, {});
}

// The real host's desktop page is a remote document (the start URL on the suite site): every native
// command it might send is refused, the harmless ones included.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startDevsuite } from '../support/devsuite.js';
import { startUrl } from '../support/paths.js';
import { startXvfb } from '../support/xvfb.js';
import { startDriver } from '../support/webdriver.js';
import { hostBinary, makeHostEnv } from '../support/host.js';

let devsuite;
let xvfb;
let host;
let driver;
let session;

beforeAll(async () => {
  devsuite = await startDevsuite();
  xvfb = await startXvfb();
  host = makeHostEnv(xvfb.display);
  driver = await startDriver({ env: host.env });
  session = await driver.newSession({ binary: hostBinary, args: ['--automation'] });
  await session.setTimeouts({ script: 20000 });
});

afterAll(async () => {
  await session?.delete();
  await driver?.stop();
  await xvfb?.stop();
  await host?.cleanup();
  await devsuite?.stop();
});

test.each([
  'window.title',
  'app.version',
  'deep-link.current',
  'dialog.message',
  'updater.check',
  'process.exit',
])('the start URL page is refused %s', async (command) => {
  expect(await session.currentUrl()).toBe(startUrl);
  const answer = await session.executeAsync(
    `const [command, done] = arguments;
       __vlCommand(JSON.stringify({ command, args: {} }), (text) => done(JSON.parse(text)));`,
    [command],
  );
  expect(answer.ok).toBe(false);
  expect(answer).not.toHaveProperty('value');
});

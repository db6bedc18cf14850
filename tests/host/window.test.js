// The real host's main window under Xvfb, driven through WebKitWebDriver in the dev build's automation
// mode, against a devsuite of its own.
import { afterAll, describe, expect, test } from 'vitest';
import http from 'node:http';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { buildDir } from '../support/devsuite.js';
import { startUrl } from '../support/paths.js';
import {
  eventually,
  hostBinary,
  launch,
  makeHostEnv,
  visibleWindowsNamed,
  windowsOf,
} from '../support/host.js';
import { useHostSuite } from '../support/suite.js';
import { startXvfb } from '../support/xvfb.js';

const closeWindowTool = path.join(buildDir, 'host/tests/x11-close-window');
const run = promisify(execFile);

// A page on a suite host (127.0.0.1, another port) whose first script records the desktop flag, with
// a frame that reports its own flag to the page.
function startProbeServer() {
  const server = http.createServer((request, response) => {
    response.setHeader('content-type', 'text/html');
    if (request.url === '/frame') {
      response.end(
        '<!doctype html><script>parent.postMessage({ frameFlag: typeof window.__VL_DESKTOP_APP }, "*");</script>',
      );
      return;
    }
    response.end(
      '<!doctype html><html><head><script>window.__flagAtFirstScript = window.__VL_DESKTOP_APP;</script></head>' +
        '<body><script>addEventListener("message", (e) => { window.__frameFlag = e.data.frameFlag; });</script>' +
        '<iframe src="/frame"></iframe></body></html>',
    );
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const innerSize = 'return [window.innerWidth, window.innerHeight];';

let probe;
const env = useHostSuite({
  devsuite: true,
  prepare: async () => {
    probe = await startProbeServer();
  },
  session: true,
});

afterAll(async () => {
  await new Promise((resolve) => probe?.close(resolve));
});

describe('the main window', () => {
  test('opens on the start URL with the title "Velmora Desktop" at 1440 × 900', async () => {
    expect(await env.session.currentUrl()).toBe(startUrl);
    expect(await env.session.execute(innerSize)).toEqual([1440, 900]);
    const windows = await visibleWindowsNamed(env.host.env, 'Velmora Desktop');
    expect(windows).toHaveLength(1);
    // The configuration's 32 × 32 icon is the window's icon.
    const { stdout } = await run('xprop', ['-id', windows[0], '_NET_WM_ICON'], { env: env.host.env });
    expect(stdout).toMatch(/Icon \(32 x 32\)/);
  });

  // Each limit holds on its own: a window may be 900 wide and tall, or wide and 600 high.
  test.each([
    { asked: [800, 500], inner: [900, 600] },
    { asked: [900, 800], inner: [900, 800] },
    { asked: [600, 800], inner: [900, 800] },
    { asked: [1200, 500], inner: [1200, 600] },
    { asked: [1000, 650], inner: [1000, 650] },
    { asked: [1440, 900], inner: [1440, 900] },
  ])('resized to $asked keeps an inner size of $inner', async ({ asked, inner }) => {
    await env.session.setWindowRect({ width: asked[0], height: asked[1] });
    const size = await eventually(
      async () => {
        const now = await env.session.execute(innerSize);
        return now[0] === inner[0] && now[1] === inner[1] ? now : null;
      },
      { timeoutMs: 5000, what: `inner size ${inner}` },
    ).catch(async () => env.session.execute(innerSize));
    expect(size).toEqual(inner);
  });
});

describe('the desktop flag', () => {
  test('is true on the start page', async () => {
    await env.session.navigateTo(startUrl);
    expect(await env.session.execute('return window.__VL_DESKTOP_APP;')).toBe(true);
  });

  test('is set before the first script of a page and not inside its frames', async () => {
    await env.session.navigateTo(`http://127.0.0.1:${probe.address().port}/`);
    expect(await env.session.execute('return window.__flagAtFirstScript;')).toBe(true);
    const frameFlag = await env.session.executeAsync(`
      const done = arguments[0];
      const wait = () => (window.__frameFlag ? done(window.__frameFlag) : setTimeout(wait, 20));
      wait();
    `);
    expect(frameFlag).toBe('undefined');
  });
});

describe('closing the window', () => {
  test('ends the process with success', async () => {
    // A display of its own, so that this copy shares no accessibility bus with the driven one.
    const display = await startXvfb();
    const own = makeHostEnv(display.display);
    try {
      const copy = launch(hostBinary, [], own.env);
      const [window] = await eventually(() => windowsOf(own.env, copy.pid).then((w) => w.length && w), {
        what: 'the host window',
      });
      await run(closeWindowTool, [window], { env: own.env });
      expect(await copy.exited).toEqual({ code: 0, signal: null });
    } finally {
      await display.stop();
      await own.cleanup();
    }
  });
});

describe('without a display', () => {
  test('the start stops with the fatal start message and no window', async () => {
    const own = makeHostEnv('');
    delete own.env.DISPLAY;
    try {
      const copy = launch(hostBinary, [], own.env);
      const { code } = await copy.exited;
      expect(code).not.toBe(0);
      expect(copy.output()).toMatch(/^error while running Velmora Desktop: .*no display/m);
    } finally {
      await own.cleanup();
    }
  });
});

// A small W3C WebDriver client over fetch, for WebKitWebDriver driving the host in automation mode.
import { spawn } from 'node:child_process';
import net from 'node:net';

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitUntilReady(base, child, output) {
  for (let attempt = 0; attempt < 200; attempt++) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited:\n${output()}`);
    try {
      const response = await fetch(`${base}/status`);
      if (response.ok) return;
    } catch {
      // Not listening yet.
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`WebKitWebDriver did not answer:\n${output()}`);
}

async function command(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) {
    const { error, message } = json.value || {};
    throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
  }
  return json.value;
}

// Starts WebKitWebDriver with `env` (the display and private folders the browser inherits).
// WebKit takes a screenshot from the page's next paint, after two animation frames (or it may hand
// over a stale frame). A page painted without compositing paints only what changes, and a still page
// never paints again, so until the screenshot is taken one pixel in the corner turns a 255th darker
// and back every 50 ms: too little to see, enough to paint.
const SCREENSHOT_REPAINT = `const done = arguments[0];
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const dot = document.createElement('div');
    dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
    document.documentElement.append(dot);
    let on = false;
    const timer = setInterval(() => {
      on = !on;
      dot.style.background = on ? 'rgb(0 0 0 / 0.004)' : 'transparent';
    }, 50);
    window.__vlScreenshotRepaintEnd = () => { clearInterval(timer); dot.remove(); };
    done();
  }));`;
const SCREENSHOT_REPAINT_END = 'window.__vlScreenshotRepaintEnd?.(); delete window.__vlScreenshotRepaintEnd;';

export async function startDriver({ env }) {
  const port = await freePort();
  const child = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let text = '';
  child.stdout.on('data', (chunk) => (text += chunk));
  child.stderr.on('data', (chunk) => (text += chunk));
  const base = `http://127.0.0.1:${port}`;
  await waitUntilReady(base, child, () => text);
  return {
    base,
    pid: child.pid,
    output: () => text,
    // Opens a session on `binary` started with `args`; the browser name is the application's name.
    async newSession({ binary, args = [], browserName = 'velmora-desktop' }) {
      const value = await command(base, 'POST', '/session', {
        capabilities: {
          alwaysMatch: {
            browserName,
            'webkitgtk:browserOptions': { binary, args },
          },
        },
      });
      return makeSession(base, value.sessionId);
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

function makeSession(base, id) {
  const call = (method, path, body) => command(base, method, `/session/${id}${path}`, body);
  return {
    id,
    navigateTo: (url) => call('POST', '/url', { url }),
    currentUrl: () => call('GET', '/url'),
    title: () => call('GET', '/title'),
    execute: (script, args = []) => call('POST', '/execute/sync', { script, args }),
    // `script` gets its arguments and, last, the callback that ends it.
    executeAsync: (script, args = []) => call('POST', '/execute/async', { script, args }),
    windowRect: () => call('GET', '/window/rect'),
    setWindowRect: (rect) => call('POST', '/window/rect', rect),
    setTimeouts: (timeouts) => call('POST', '/timeouts', timeouts),
    closeWindow: () => call('DELETE', '/window'),
    performActions: (actions) => call('POST', '/actions', { actions }),
    releaseActions: () => call('DELETE', '/actions'),
    // Puts files from disk into the file input that `selector` finds, as a person choosing them would.
    async chooseFiles(selector, paths) {
      const found = await call('POST', '/element', { using: 'css selector', value: selector });
      const element = Object.values(found)[0];
      await call('POST', `/element/${element}/value`, { text: paths.join('\n') });
    },
    // A PNG of the window's viewport as drawn, as a Buffer (see SCREENSHOT_REPAINT).
    async screenshot() {
      await call('POST', '/execute/async', { script: SCREENSHOT_REPAINT, args: [] });
      try {
        return Buffer.from(await call('GET', '/screenshot'), 'base64');
      } finally {
        await call('POST', '/execute/sync', { script: SCREENSHOT_REPAINT_END, args: [] });
      }
    },
    async delete() {
      try {
        await command(base, 'DELETE', `/session/${id}`);
      } catch {
        // The browser may already be gone.
      }
    },
  };
}

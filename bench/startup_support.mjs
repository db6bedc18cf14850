// What the start-up benchmarks share: devsuite behind a small proxy on the dev port that adds one
// listener to the desktop document, which reports DOMContentLoaded back to the proxy, and a measurement
// of one cold start of a program in a fresh private environment, from spawning it to that report.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { devsuiteBinary, devsuitePort } from '../tests/support/devsuite.js';
import { makeHostEnv } from '../tests/support/host.js';
import { startUrl } from '../tests/support/paths.js';
import { startXvfb } from '../tests/support/xvfb.js';

const backendPort = devsuitePort() + 1;
const beacon = '/__bench/dom-content-loaded';
const probe = `<script>document.addEventListener('DOMContentLoaded', () => fetch('${beacon}', { method: 'POST' }));</script>`;

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

export async function startBackend() {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'vl-bench-devsuite-'));
  const child = spawn(devsuiteBinary, ['--data-dir', dataDir, '--port', String(backendPort), '--seed'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  await new Promise((resolve, reject) => {
    const onData = (chunk) => {
      output += chunk;
      if (/devsuite listening on/.test(output)) resolve();
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(`devsuite exited with ${code}:\n${output}`)));
  });
  return {
    stop() {
      child.kill('SIGTERM');
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// Forwards every request to devsuite, keeping the Host header (devsuite tells its services apart by
// it), and adds the DOMContentLoaded report to the desktop document.
export function startProxy(onBeacon) {
  const desktopPath = new URL(startUrl).pathname;
  const server = http.createServer((request, response) => {
    if (request.url === beacon) {
      onBeacon(performance.now());
      response.end();
      return;
    }
    // The document is asked for uncompressed: the report is added to its text, and a compressed body
    // read as text and sent on without its encoding shows the engine garbage instead of the page.
    const headers = { ...request.headers };
    if (request.url === desktopPath) delete headers['accept-encoding'];
    const upstream = http.request(
      {
        host: '127.0.0.1',
        port: backendPort,
        path: request.url,
        method: request.method,
        headers,
      },
      (answer) => {
        const isDesktop =
          request.url === desktopPath && /text\/html/.test(answer.headers['content-type'] || '');
        if (!isDesktop) {
          response.writeHead(answer.statusCode, answer.headers);
          answer.pipe(response);
          return;
        }
        let body = '';
        answer.setEncoding('utf8');
        answer.on('data', (chunk) => (body += chunk));
        answer.on('end', () => {
          const headers = { ...answer.headers };
          delete headers['content-length'];
          delete headers['content-encoding'];
          response.writeHead(answer.statusCode, headers);
          response.end(
            /<head[^>]*>/i.test(body) ? body.replace(/<head[^>]*>/i, (tag) => tag + probe) : probe + body,
          );
        });
      },
    );
    upstream.on('error', () => response.destroy());
    request.pipe(upstream);
  });
  return new Promise((resolve) => server.listen(devsuitePort(), '0.0.0.0', () => resolve(server)));
}

function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  const all = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    all.push(pid);
    queue.push(...(children.get(pid) || []));
  }
  return all;
}

function residentKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const match = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
      if (match) total += Number(match[1]);
    } catch {
      // Gone.
    }
  }
  return total;
}

// The colour of one screen pixel as [red, green, blue].
function pixelAt(display, x, y) {
  const grab = ['-loglevel', 'error', '-f', 'x11grab', '-video_size', '1x1', '-i', `${display}+${x},${y}`];
  const raw = execFileSync(
    'ffmpeg',
    [...grab, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    {
      timeout: 10000,
    },
  );
  return [...raw.subarray(0, 3)];
}

// Waits until the dark sign-in card covers the middle of the window (which opens at the screen's top
// left): software painting under Xvfb puts the page's blurred backdrop on the screen seconds after
// DOMContentLoaded, and a page not yet painted holds less memory than the one a user sees.
export async function waitUntilOnScreen(display, timeoutMs = 60000) {
  const until = performance.now() + timeoutMs;
  for (;;) {
    const [red, green, blue] = pixelAt(display, 720, 450);
    if (red + green + blue < 300) return;
    if (performance.now() > until) throw new Error('the sign-in card never reached the screen');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// `prepare(host)`, an option, when given, runs before the clock starts, in the run's private environment, and
// returns the program to start there. `afterLoad(host, pid)`, when given, runs once the page has loaded.
// `signInFieldY`, when given, is where the email field is on the screen: the memory is then read on the
// painted sign-in page with the field clicked, as a user starts, so that every program has its view
// focused and its caret blinking (a program whose own toolbar holds the focus paints less). Otherwise
// it is read a second after load.
export async function measure(program, args, waitForBeacon, { prepare, afterLoad, signInFieldY } = {}) {
  const xvfb = await startXvfb();
  const host = makeHostEnv(xvfb.display);
  try {
    const binary = prepare ? await prepare(host) : program;
    const loaded = waitForBeacon();
    const started = performance.now();
    const child = spawn(binary, args, { env: host.env, stdio: 'ignore' });
    const exited = new Promise((resolve) => child.once('exit', resolve));
    const timeout = new Promise((_, reject) =>
      setTimeout(() => reject(new Error(`${binary} never loaded`)), 60000),
    );
    const at = await Promise.race([
      loaded,
      timeout,
      exited.then(() => Promise.reject(new Error(`${binary} exited`))),
    ]);
    await afterLoad?.(host, child.pid);
    if (signInFieldY !== undefined) {
      await waitUntilOnScreen(xvfb.display);
      execFileSync('xdotool', ['mousemove', '720', String(signInFieldY), 'click', '1'], {
        env: host.env,
        timeout: 10000,
      });
    }
    // Memory is read once the page has settled for a second.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const tree = descendants(child.pid);
    const rss = residentKiB(tree);
    for (const pid of tree.reverse()) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Already gone.
      }
    }
    await exited;
    return { startMs: at - started, rssKiB: rss };
  } finally {
    await xvfb.stop();
    await host.cleanup();
  }
}

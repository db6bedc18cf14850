// Starting the real host (and the backend harness) under a private display with private folders, and
// looking at its windows through xdotool.
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from './devsuite.js';

const run = promisify(execFile);

export const hostBinary = path.join(buildDir, 'host/velmora-desktop');
export const harnessBinary = path.join(buildDir, 'host/velmora-backend-harness');

// Fresh HOME, runtime, data, cache and config folders, so that runs share no web storage and no
// single-instance socket with each other or with the developer's session.
export function makeHostEnv(display, extra = {}) {
  const root = mkdtempSync(path.join(tmpdir(), 'vl-host-'));
  const dirs = {};
  for (const name of ['home', 'runtime', 'data', 'cache', 'config']) {
    dirs[name] = path.join(root, name);
    mkdirSync(dirs[name], { mode: 0o700 });
  }
  const env = {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    HOME: dirs.home,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_CONFIG_HOME: dirs.config,
    NO_AT_BRIDGE: '1',
    ...extra,
  };
  delete env.WAYLAND_DISPLAY;
  return { env, dirs, cleanup: () => removeWhenQuiet(root) };
}

// WebKit's helper processes outlive the host for a moment and may still be writing their caches, so
// removal is retried for a while; a folder still in use after that is left to the system's cleaner
// rather than failing a test that has passed.
async function removeWhenQuiet(root) {
  for (let attempt = 0; attempt < 50; attempt++) {
    try {
      rmSync(root, { recursive: true, force: true });
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// Starts a program and keeps its output; `waitFor` resolves when a line matches.
export function launch(binary, args, env) {
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const waiters = new Set();
  const onData = (chunk) => {
    output += chunk;
    for (const waiter of waiters) waiter();
  };
  child.stdout.on('data', onData);
  child.stderr.on('data', onData);
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    pid: child.pid,
    exited,
    output: () => output,
    waitFor(pattern, timeoutMs = 30000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const match = output.match(pattern);
          if (match) {
            waiters.delete(check);
            clearTimeout(timer);
            resolve(match);
          }
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`no output matching ${pattern}:\n${output}`));
        }, timeoutMs);
        waiters.add(check);
        check();
      });
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      await exited;
    },
  };
}

export async function xdotool(env, ...args) {
  try {
    const { stdout } = await run('xdotool', args, { env });
    return stdout.trim();
  } catch (error) {
    // "search" exits 1 when nothing matches.
    if (error.code === 1 && args[0] === 'search') return '';
    throw error;
  }
}

// The visible top-level windows of a process, by X window id.
export async function windowsOf(env, pid) {
  const found = await xdotool(env, 'search', '--onlyvisible', '--pid', String(pid));
  return found ? found.split('\n') : [];
}

export async function visibleWindowsNamed(env, name) {
  const found = await xdotool(env, 'search', '--onlyvisible', '--name', `^${name}$`);
  return found ? found.split('\n') : [];
}

// Polls `probe` until it returns a truthy value; the value is returned. Polling, not sleeping: the
// test waits only as long as the program needs.
export async function eventually(probe, { timeoutMs = 30000, intervalMs = 50, what = 'the condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

// Starts the real devsuite on a fresh data directory for a test file, and stops it afterwards.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { repoRoot, profile } from './paths.js';

// VL_BUILD_DIR lets a developer test a build folder of their own; make test uses build/.
export const buildDir = path.resolve(repoRoot, process.env.VL_BUILD_DIR || 'build');
export const devsuiteBinary = path.join(buildDir, 'devsuite/devsuite');

export function devsuitePort() {
  return Number(new URL(profile.VL_START_URL).port || 80);
}

// Starts devsuite on `dataDir` and resolves with its process once it prints its ready line.
async function spawnDevsuite(dataDir, { seed, env, args }) {
  const argv = [
    '--data-dir',
    dataDir,
    '--port',
    String(devsuitePort()),
    ...(seed ? ['--seed'] : []),
    ...args,
  ];
  const child = spawn(devsuiteBinary, argv, {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`devsuite did not start:\n${output}`)), 20000);
    const onData = (chunk) => {
      output += chunk;
      if (/devsuite listening on http:\/\/127\.0\.0\.1:\d+/.test(output)) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`devsuite exited with ${code} before it was ready:\n${output}`));
    });
  });
  return { child, output: () => output };
}

async function ended(child, signal) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill(signal);
  await exited;
}

// Resolves once devsuite prints its ready line. `env` adds variables (e.g. token lifetimes for tests).
// halt() ends the running devsuite and keeps its data (with SIGKILL when `crash` is set, as a machine
// losing power would); resume() starts another on the same data, with `env` in place of the first
// one's; restart() does both.
export async function startDevsuite({ seed = true, env = {}, args = [] } = {}) {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'vl-devsuite-'));
  let running = await spawnDevsuite(dataDir, { seed, env, args });
  return {
    dataDir,
    get child() {
      return running.child;
    },
    output: () => running.output(),
    async halt({ crash = false } = {}) {
      await ended(running.child, crash ? 'SIGKILL' : 'SIGTERM');
    },
    async resume({ env: next = env } = {}) {
      running = await spawnDevsuite(dataDir, { seed: false, env: next, args });
    },
    async restart({ env: next = env, crash = false } = {}) {
      await this.halt({ crash });
      await this.resume({ env: next });
    },
    async stop() {
      await ended(running.child, 'SIGTERM');
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

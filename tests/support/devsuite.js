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

// Starts a devsuite process on `dataDir` and resolves once it prints its ready line.
async function launchDevsuite(argv, env) {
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

async function endProcess(child, signal = 'SIGTERM') {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill(signal);
  await exited;
}

// Resolves once devsuite prints its ready line. `env` adds variables (e.g. token lifetimes for tests).
// halt() ends the process at once (every connection it holds is cut, as when a service goes away)
// and keeps its data; resume() starts it again on the same data.
export async function startDevsuite({ seed = true, env = {}, args = [] } = {}) {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'vl-devsuite-'));
  const argv = ['--data-dir', dataDir, '--port', String(devsuitePort()), ...args];
  let running = await launchDevsuite([...argv, ...(seed ? ['--seed'] : [])], env);
  const suite = {
    dataDir,
    child: running.child,
    output: () => running.output(),
    async halt() {
      await endProcess(running.child, 'SIGKILL');
    },
    async resume() {
      running = await launchDevsuite(argv, env);
      suite.child = running.child;
    },
    async stop() {
      await endProcess(running.child);
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
  return suite;
}

// Start-failure rollback. The launcher decides, before the program runs, so it is checked first on its
// own with small programs, then end to end: releases signed with the dev key are published to devsuite,
// offered and installed by the real host's updater, and started the way the menu entry starts them.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { execFile } from 'node:child_process';
import {
  chmodSync,
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readlinkSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from '../support/devsuite.js';
import { repoRoot } from '../support/paths.js';
import { eventually, launch, visibleWindowsNamed, xdotool } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';
import { builtVersion, installPaths, makeInstall, publishRelease } from './installation.js';

const run = promisify(execFile);
const launcherSource = path.join(repoRoot, 'packaging/velmora-desktop-launcher');

function writeProgram(file, body) {
  writeFileSync(file, `#!/bin/sh\n${body}\n`);
  chmodSync(file, 0o755);
}

// An installation root with versions 0.1.1 (good: it prints its arguments) and 0.1.2 (`newBody`),
// "current" naming 0.1.2 on probation after 0.1.1.
function probationRoot(newBody, probation = 'version=0.1.2\nprevious=0.1.1\nfailures=0\n') {
  const root = mkdtempSync(path.join(tmpdir(), 'vl-rollback-'));
  for (const [version, body] of [
    ['0.1.1', 'echo "0.1.1 started with $*"'],
    ['0.1.2', newBody],
  ]) {
    const folder = path.join(root, 'versions', version);
    mkdirSync(folder, { recursive: true });
    cpSync(launcherSource, path.join(folder, 'velmora-desktop-launcher'));
    writeProgram(path.join(folder, 'velmora-desktop'), body);
  }
  symlinkSync('versions/0.1.2', path.join(root, 'current'));
  writeFileSync(path.join(root, 'probation'), probation);
  return root;
}

async function start(root) {
  return run(path.join(root, 'current/velmora-desktop-launcher'), ['velmoradesktop://x']).then(
    ({ stdout }) => ({ code: 0, stdout }),
    (error) => ({ code: error.code, signal: error.signal, stdout: error.stdout }),
  );
}

const note = (root, name) => {
  const file = path.join(root, name);
  return existsSync(file) ? readFileSync(file, 'utf8') : null;
};

describe('the launcher', () => {
  test.each([
    { why: 'exits with a failure status', body: 'exit 3', code: 3 },
    { why: 'is killed by a signal', body: 'kill -SEGV $$', code: 139 },
  ])('rolls back on the second start in a row that $why before its page loaded', async ({ body, code }) => {
    const root = probationRoot(body);
    try {
      expect((await start(root)).code).toBe(code);
      expect(readlinkSync(path.join(root, 'current'))).toBe('versions/0.1.2');
      expect(note(root, 'probation')).toBe('version=0.1.2\nprevious=0.1.1\nfailures=1\n');

      // The second failure puts 0.1.1 back with the same arguments, and leaves it the reason.
      const second = await start(root);
      expect(second).toMatchObject({ code: 0, stdout: '0.1.1 started with velmoradesktop://x\n' });
      expect(readlinkSync(path.join(root, 'current'))).toBe('versions/0.1.1');
      expect(note(root, 'probation')).toBeNull();
      expect(note(root, 'rollback-notice')).toBe('failed=0.1.2\nrestored=0.1.1\n');
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  test.each([
    // A second launch hands its link to the running copy and ends with success.
    {
      why: 'a start that ends with success',
      body: 'exit 0',
      left: 'version=0.1.2\nprevious=0.1.1\nfailures=1\n',
    },
    // The program deletes the note once its page loaded; a later crash is not a failed start.
    {
      why: 'a crash after the page loaded',
      body: 'rm "$(dirname "$0")/../../probation"; kill -SEGV $$',
      left: null,
    },
  ])('does not count $why', async ({ body, left }) => {
    const root = probationRoot(body, 'version=0.1.2\nprevious=0.1.1\nfailures=1\n');
    try {
      await start(root);
      expect(readlinkSync(path.join(root, 'current'))).toBe('versions/0.1.2');
      expect(note(root, 'probation')).toBe(left);
      expect(note(root, 'rollback-notice')).toBeNull();
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  test.each([
    { why: 'a note about another version', probation: 'version=0.1.3\nprevious=0.1.1\nfailures=1\n' },
    { why: 'a previous version that is not there', probation: 'version=0.1.2\nprevious=0.0.9\nfailures=1\n' },
  ])('starts the program unwatched on $why', async ({ probation }) => {
    const root = probationRoot('exit 3', probation);
    try {
      expect((await start(root)).code).toBe(3);
      expect(readlinkSync(path.join(root, 'current'))).toBe('versions/0.1.2');
      expect(note(root, 'probation')).toBe(probation);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});

// Each case installs, starts the host two or three times and updates it once: on a loaded machine that
// takes longer than one start.
const releaseCaseTimeout = 300000;

describe('releases installed by the real updater', () => {
  // A display per case: the session bus that GLib starts for a display remembers the accessibility
  // bus of the first host on it, whose runtime folder is gone once that case ends, and WebKit's
  // sandbox then fails to start the next host's web process.
  const env = useHostSuite({ devsuite: true, displayEachTest: true });
  let work;

  beforeAll(() => {
    work = mkdtempSync(path.join(tmpdir(), 'vl-releases-'));
  });

  afterAll(() => {
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // A build folder whose program is `body`: what a broken release would ship.
  function brokenBuild(name, body) {
    const build = path.join(work, name);
    mkdirSync(path.join(build, 'host'), { recursive: true });
    writeProgram(path.join(build, 'host/velmora-desktop'), body);
    cpSync(path.join(buildDir, 'host/velmora-update-helper'), path.join(build, 'host/velmora-update-helper'));
    cpSync(path.join(buildDir, 'packaging/share'), path.join(build, 'packaging/share'), { recursive: true });
    return build;
  }

  async function waitForDialog(env, title, host) {
    const [dialog] = await eventually(
      async () => {
        if (host.child.exitCode !== null) throw new Error(`the host ended: ${host.output()}`);
        const windows = await visibleWindowsNamed(env, title);
        return windows.length && windows;
      },
      { what: `the dialog "${title}"`, timeoutMs: 150000 },
    );
    return dialog;
  }

  // Installs the build as 0.1.1 in a private HOME, starts it as the menu entry does, and accepts the
  // offer of the published 0.1.2; resolves with the launch, which the restart carries on.
  async function acceptPublishedUpdate() {
    const { host } = env;
    const paths = installPaths(host.dirs);
    await makeInstall(host.env);
    const started = launch(paths.launcher, [], host.env);
    const offer = await waitForDialog(host.env, 'Update available', started);
    await xdotool(host.env, 'windowfocus', '--sync', offer);
    await xdotool(host.env, 'key', 'Return');
    return { host, paths, started };
  }

  test.each([
    { name: 'exits at once', body: 'exit 1' },
    { name: 'crashes', body: 'kill -SEGV $$' },
  ])(
    'a release whose program $name is rolled back after two starts',
    async ({ name, body }) => {
      await publishRelease({
        build: brokenBuild(name, body),
        version: '0.1.2',
        dataDir: env.devsuite.dataDir,
      });
      const { host, paths, started } = await acceptPublishedUpdate();
      let again;
      try {
        // The restart into 0.1.2 is the first failed start.
        const first = await started.exited;
        expect(first.code).not.toBe(0);
        expect(readlinkSync(paths.current)).toBe('versions/0.1.2');
        expect(note(paths.root, 'probation')).toBe(`version=0.1.2\nprevious=${builtVersion}\nfailures=1\n`);

        // The second start fails too: 0.1.1 is current again, starts, and says why.
        again = launch(paths.launcher, [], host.env);
        await waitForDialog(host.env, 'Update undone', again);
        expect(readlinkSync(paths.current)).toBe(`versions/${builtVersion}`);
        expect(note(paths.root, 'probation')).toBeNull();
        // Told once: the notice is kept only to keep 0.1.2 from being offered again.
        expect(note(paths.root, 'rollback-notice')).toBeNull();
        expect(note(paths.root, 'rolled-back')).toBe(`failed=0.1.2\nrestored=${builtVersion}\n`);
        expect(await visibleWindowsNamed(host.env, 'Velmora Desktop')).not.toEqual([]);
      } finally {
        await again?.stop();
        await started.stop();
      }
    },
    releaseCaseTimeout,
  );

  test(
    'a good release leaves probation once its page loaded and is not rolled back',
    async () => {
      await publishRelease({ build: buildDir, version: '0.1.2', dataDir: env.devsuite.dataDir });
      const { paths, started } = await acceptPublishedUpdate();
      try {
        await eventually(() => readlinkSync(paths.current) === 'versions/0.1.2', {
          what: 'the switch',
          timeoutMs: 120000,
        });
        await eventually(() => note(paths.root, 'probation') === null, {
          what: 'the end of probation',
          timeoutMs: 120000,
        });
        expect(started.child.exitCode).toBeNull();
        // A crash from now on is not a failed start: it stays 0.1.2. On probation the launcher started the
        // program as its child; it is killed as a crash would end it.
        const { stdout } = await run('pgrep', ['-P', String(started.pid)]);
        for (const pid of stdout.split('\n').filter(Boolean)) process.kill(Number(pid), 'SIGSEGV');
        await started.exited;
        expect(readlinkSync(paths.current)).toBe('versions/0.1.2');
        expect(note(paths.root, 'rollback-notice')).toBeNull();
      } finally {
        await started.stop();
      }
    },
    releaseCaseTimeout,
  );
});

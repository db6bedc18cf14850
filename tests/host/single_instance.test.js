// One running copy per user: a second launch hands over its arguments and ends, under every way two
// copies can meet. Real host processes under Xvfb, each group on private folders.
import { afterEach, describe, expect, test } from 'vitest';
import { execFile, spawn } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { promisify } from 'node:util';
import net from 'node:net';
import path from 'node:path';
import { buildDir } from '../support/devsuite.js';
import { useHostSuite } from '../support/suite.js';
import { eventually, hostBinary, launch, visibleWindowsNamed, windowsOf, xdotool } from '../support/host.js';

const socketName = 'com.velmora.desktop.sock';
const closeWindowTool = path.join(buildDir, 'host/tests/x11-close-window');
const run = promisify(execFile);

const started = [];

function start(args = []) {
  const copy = launch(hostBinary, args, env.host.env);
  started.push(copy);
  return copy;
}

async function windowOf(copy) {
  const [window] = await eventually(
    async () => {
      if (copy.child.exitCode !== null)
        throw new Error(`the host exited with ${copy.child.exitCode}: ${copy.output()}`);
      const windows = await windowsOf(env.host.env, copy.pid);
      return windows.length && windows;
    },
    { what: `a window of process ${copy.pid}` },
  );
  return window;
}

// Sends raw bytes to the running copy's socket, as a broken or hostile local program might.
function sendRaw(bytes) {
  return new Promise((resolve) => {
    const socket = net.createConnection(path.join(env.host.dirs.runtime, socketName));
    socket.on('error', () => resolve('error'));
    socket.on('close', () => resolve('closed'));
    socket.on('connect', () => socket.end(bytes));
  });
}

// A display per test: WebKit's sandbox binds the accessibility bus folder that the display's first
// client recorded under its own runtime folder, which a later test with fresh folders would lack.
const env = useHostSuite({ devsuite: true, displayEachTest: true });

// The copies a test started end before its display does.
afterEach(async () => {
  for (const copy of started.splice(0)) await copy.stop();
});

describe('a second launch', () => {
  test('exits 0 without a window while the first copy takes the focus', async () => {
    const first = start();
    const window = await windowOf(first);
    // Another client takes the focus first, so that the hand-over has to bring the host back.
    const other = spawn('xev', ['-name', 'another program'], { env: env.host.env, stdio: 'ignore' });
    try {
      // xev names its window but does not record its process id, so it is found by name.
      const [otherWindow] = await eventually(
        () => visibleWindowsNamed(env.host.env, 'another program').then((w) => w.length && w),
        { what: 'the other window' },
      );
      await xdotool(env.host.env, 'windowfocus', '--sync', otherWindow);
      expect(await xdotool(env.host.env, 'getwindowfocus')).toBe(otherWindow);

      const second = start(['velmoradesktop://auth-callback?code=abc']);
      expect(await second.exited).toEqual({ code: 0, signal: null });
      expect(second.output()).toBe('');
      await eventually(async () => (await xdotool(env.host.env, 'getwindowfocus')) === window, {
        what: 'the focus on the first window',
      });
      expect(await visibleWindowsNamed(env.host.env, 'Velmora Desktop')).toEqual([window]);
      expect(first.child.exitCode).toBeNull();
    } finally {
      other.kill();
    }
  });

  test('with nothing but the program path still hands over and exits 0', async () => {
    const first = start();
    await windowOf(first);
    const second = start();
    expect(await second.exited).toEqual({ code: 0, signal: null });
    expect(await visibleWindowsNamed(env.host.env, 'Velmora Desktop')).toHaveLength(1);
  });
});

describe('the rendezvous', () => {
  test('is a socket only this user can open', async () => {
    const first = start();
    await windowOf(first);
    const info = statSync(path.join(env.host.dirs.runtime, socketName));
    expect(info.isSocket()).toBe(true);
    expect(info.mode & 0o777).toBe(0o600);
  });

  test('falls back to a private folder when XDG_RUNTIME_DIR is unset', async () => {
    delete env.host.env.XDG_RUNTIME_DIR;
    const folder = `/tmp/com.velmora.desktop-${process.getuid()}`;
    const first = start();
    const window = await windowOf(first);
    expect(statSync(folder).mode & 0o777).toBe(0o700);
    expect(statSync(path.join(folder, 'instance.sock')).isSocket()).toBe(true);
    const second = start();
    expect(await second.exited).toEqual({ code: 0, signal: null });
    // A copy whose window is closed ends and takes its socket with it.
    await run(closeWindowTool, [window], { env: env.host.env });
    expect(await first.exited).toEqual({ code: 0, signal: null });
    expect(existsSync(path.join(folder, 'instance.sock'))).toBe(false);
  });
});

describe('two copies', () => {
  test('started at the same moment end as exactly one running copy', async () => {
    const a = start();
    const b = start();
    const firstExit = await Promise.race([a.exited.then((e) => ['a', e]), b.exited.then((e) => ['b', e])]);
    expect(firstExit[1]).toEqual({ code: 0, signal: null });
    const survivor = firstExit[0] === 'a' ? b : a;
    await windowOf(survivor);
    expect(survivor.child.exitCode).toBeNull();
    expect(await visibleWindowsNamed(env.host.env, 'Velmora Desktop')).toHaveLength(1);
  });

  test('meet again after the first one crashed and left its socket behind', async () => {
    const crashed = start();
    await windowOf(crashed);
    crashed.child.kill('SIGKILL');
    await crashed.exited;
    expect(existsSync(path.join(env.host.dirs.runtime, socketName))).toBe(true);

    const next = start();
    await windowOf(next);
    const handedOver = start(['velmoradesktop://auth-callback?code=after-crash']);
    expect(await handedOver.exited).toEqual({ code: 0, signal: null });
    expect(next.child.exitCode).toBeNull();
  });
});

describe('a malformed message', () => {
  test.each([
    ['garbage text', Buffer.from('hello, is anyone there?\n')],
    ['a header that declares 4 GiB', Buffer.from([0x56, 0x4c, 0x53, 0x49, 0xff, 0xff, 0xff, 0xff])],
    ['a stream far over the size limit', Buffer.alloc(4 * 1024 * 1024, 0x41)],
    ['a truncated frame', Buffer.from([0x56, 0x4c, 0x53, 0x49, 0, 0, 0, 20, 0, 0])],
  ])('(%s) is dropped and the running copy still answers', async (_, bytes) => {
    const first = start();
    const window = await windowOf(first);
    expect(await sendRaw(bytes)).toMatch(/closed|error/);
    const second = start();
    expect(await second.exited).toEqual({ code: 0, signal: null });
    expect(first.child.exitCode).toBeNull();
    expect(await windowsOf(env.host.env, first.pid)).toEqual([window]);
  });
});

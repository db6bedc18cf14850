// Installing the host for a user the way `make install` and a downloaded release's install.sh do, in a
// private HOME with XDG folders: the installation layout, the menu entry and icons as GIO and GTK
// resolve them, the velmoradesktop: handler reaching the running installed copy, installing over an
// installation, and an uninstall that leaves nothing behind.
import { describe, expect, test } from 'vitest';
import { execFile, spawn } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readlinkSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { startUrl } from '../support/paths.js';
import { eventually } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';
import {
  appId,
  builtVersion,
  desktopLookup,
  entryName,
  iconSizes,
  installPaths,
  listTree,
  makeInstall,
  makeUninstall,
  stageRelease,
} from './installation.js';

const run = promisify(execFile);

describe('an installation for the user', () => {
  let paths;
  const env = useHostSuite({
    devsuite: true,
    prepare: async ({ host }) => {
      paths = installPaths(host.dirs);
      await makeInstall(host.env);
    },
  });

  test('lays out the version under the root with "current" naming it', () => {
    expect(readlinkSync(paths.current)).toBe(`versions/${builtVersion}`);
    const version = path.join(paths.root, 'versions', builtVersion);
    for (const file of [
      'velmora-desktop',
      'velmora-update-helper',
      'velmora-desktop-launcher',
      'install.sh',
      'uninstall.sh',
    ]) {
      expect(existsSync(path.join(version, file)), file).toBe(true);
    }
    expect(readFileSync(path.join(version, 'version'), 'utf8').trim()).toBe(builtVersion);
    expect(readdirSync(path.join(paths.root, 'versions'))).toEqual([builtVersion]);
  });

  test('puts a valid menu entry, its icons and AppStream metadata into the XDG data folder', async () => {
    const entry = readFileSync(paths.entry, 'utf8');
    expect(entry).toContain(`Exec="${paths.launcher}" %u\n`);
    expect(entry).toContain(`Icon=${appId}\n`);
    expect(entry).toContain('MimeType=x-scheme-handler/velmoradesktop;\n');
    await run('desktop-file-validate', [paths.entry]);
    const { stdout } = await run('appstreamcli', ['validate', '--no-net', paths.metainfo]);
    expect(stdout).toContain('Validation was successful');
  });

  test('GIO finds the menu entry and the scheme handler, GTK its icon at every size', async () => {
    const found = await desktopLookup(env.host.env);
    expect(found.entry).toMatchObject({ id: entryName, name: 'Velmora Desktop', icon: appId });
    expect(found.entry.commandline).toBe(`"${paths.launcher}" %u`);
    expect(found.schemeHandler).toMatchObject({ id: entryName, commandline: `"${paths.launcher}" %u` });
    for (const size of iconSizes) expect(found.iconFiles[size], `${size}px`).toBe(paths.icon(size));
  });

  test('a link opened on the desktop reaches the running installed copy', async () => {
    const session = await env.startSession({ binary: paths.launcher });
    await eventually(async () => (await session.currentUrl()) === startUrl, { what: 'the start URL' });
    // A query without `code`, which the page would take out of its address as it signs in.
    await run('gio', ['open', 'velmoradesktop://auth-callback?probe=installed'], { env: env.host.env });
    await eventually(async () => (await session.currentUrl()) === `${startUrl}?probe=installed`, {
      what: 'the link loaded in the running host',
    });
  });

  test('installing a newer release keeps the versions and puts the new one on probation', async () => {
    const release = await stageRelease(path.join(env.host.dirs.home, 'release-0.1.2'), '0.1.2');
    await run(path.join(release, 'install.sh'), [], { env: env.host.env });
    expect(readlinkSync(paths.current)).toBe('versions/0.1.2');
    expect(readdirSync(path.join(paths.root, 'versions')).sort()).toEqual([builtVersion, '0.1.2']);
    expect(readFileSync(path.join(paths.root, 'probation'), 'utf8')).toBe(
      `version=0.1.2\nprevious=${builtVersion}\nfailures=0\n`,
    );
    // The desktop's files are the same ones, still pointing through "current".
    expect((await desktopLookup(env.host.env)).entry.commandline).toBe(`"${paths.launcher}" %u`);
  });

  test('installing the current version again never leaves "current" without a program', async () => {
    const release = await stageRelease(path.join(env.host.dirs.home, 'release-0.1.2-again'), '0.1.2');
    const program = path.join(paths.current, 'velmora-desktop');
    const installer = spawn(path.join(release, 'install.sh'), [], { env: env.host.env, stdio: 'ignore' });
    const exited = new Promise((resolve) => installer.once('exit', resolve));
    let done = false;
    exited.then(() => (done = true));
    let looks = 0;
    let missing = 0;
    while (!done) {
      if (!existsSync(program)) missing++;
      looks++;
      await new Promise((resolve) => setImmediate(resolve));
    }
    expect(await exited).toBe(0);
    expect(looks).toBeGreaterThan(0);
    expect(missing).toBe(0);
    expect(readlinkSync(paths.current)).toBe('versions/0.1.2');
    expect(readdirSync(path.join(paths.root, 'versions')).sort()).toEqual([builtVersion, '0.1.2']);
  });

  test('uninstall removes the installation and the desktop files, and keeps the user data', async () => {
    await env.session?.delete();
    env.session = null;
    await makeUninstall(env.host.env);
    for (const gone of [paths.root, paths.entry, paths.metainfo, ...iconSizes.map(paths.icon)]) {
      expect(existsSync(gone), gone).toBe(false);
    }
    expect(existsSync(path.join(env.host.dirs.data, 'velmora-desktop')), 'the web storage').toBe(true);
    const found = await desktopLookup(env.host.env);
    expect(found.entry).toBeNull();
    expect(found.schemeHandler).toBeNull();
  });
});

// Install then uninstall, with nothing run in between: the tree is the same before and after, whether
// the user's folders were empty or already held a mimeapps.list and another program's entry.
describe.each([
  { name: 'into empty folders', prepare: () => {} },
  {
    name: "beside the user's own associations and menu entries",
    prepare: (dirs) => {
      writeFileSync(
        path.join(dirs.config, 'mimeapps.list'),
        '[Default Applications]\ntext/plain=org.example.Editor.desktop\n',
      );
      mkdirSync(path.join(dirs.data, 'applications'));
      writeFileSync(
        path.join(dirs.data, 'applications/org.example.Editor.desktop'),
        '[Desktop Entry]\nType=Application\nName=Editor\nExec=true\nMimeType=text/plain;\n',
      );
      mkdirSync(path.join(dirs.home, '.local/opt'), { recursive: true });
    },
  },
])('install and uninstall $name', ({ prepare }) => {
  test('leave the tree as it was, file contents included', async () => {
    const root = mkdtempSync(path.join(tmpdir(), 'vl-install-'));
    try {
      const dirs = {};
      for (const name of ['home', 'data', 'config']) {
        dirs[name] = path.join(root, name);
        mkdirSync(dirs[name]);
      }
      const env = { ...process.env, HOME: dirs.home, XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config };
      prepare(dirs);
      const snapshot = () =>
        listTree(root).map((line) =>
          line.endsWith(' f') ? `${line} ${readFileSync(path.join(root, line.slice(0, -2)), 'utf8')}` : line,
        );
      const before = snapshot();
      await makeInstall(env);
      expect(listTree(root).length).toBeGreaterThan(before.length + iconSizes.length);
      await makeUninstall(env);
      expect(snapshot()).toEqual(before);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});

test('uninstall without an installation says so and changes nothing', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'vl-install-'));
  try {
    const failure = await makeUninstall({ ...process.env, HOME: home }).catch((error) => error);
    expect(failure.code).toBe(1);
    expect(failure.stderr).toContain('Velmora Desktop is not installed in');
    expect(listTree(home)).toEqual([]);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

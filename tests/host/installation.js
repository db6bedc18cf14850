// Helpers for the tests of installing, updating and rolling back the host in a private HOME: running
// the install scripts, staging release folders, reading what the desktop resolves, and listing trees.
import { execFile } from 'node:child_process';
import { lstatSync, readdirSync, readlinkSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from '../support/devsuite.js';
import { projectVersion, repoRoot } from '../support/paths.js';

const run = promisify(execFile);

export const appId = 'com.velmora.desktop';
export const entryName = `${appId}.desktop`;
export const iconSizes = [16, 22, 24, 32, 48, 64, 128, 256, 512];
export const builtVersion = projectVersion;

// Where the installation and the desktop's files of a private environment (makeHostEnv) go.
export function installPaths(dirs) {
  const root = path.join(dirs.home, '.local/opt/velmora-desktop');
  return {
    root,
    current: path.join(root, 'current'),
    launcher: path.join(root, 'current/velmora-desktop-launcher'),
    entry: path.join(dirs.data, 'applications', entryName),
    metainfo: path.join(dirs.data, 'metainfo', `${appId}.metainfo.xml`),
    icon: (size) => path.join(dirs.data, `icons/hicolor/${size}x${size}/apps/${appId}.png`),
    mimeapps: path.join(dirs.config, 'mimeapps.list'),
  };
}

// `make install` without the build step: the build staged as a release folder and installed from it.
export function makeInstall(env) {
  return run(path.join(repoRoot, 'scripts/install.sh'), [], { env });
}

export function makeUninstall(env) {
  return run(path.join(repoRoot, 'packaging/uninstall.sh'), [], { env });
}

// A release folder of the build, as a release archive holds it, under the version given.
export async function stageRelease(folder, version = builtVersion, build = buildDir) {
  await run(path.join(repoRoot, 'packaging/stage.sh'), [build, folder, version]);
  return folder;
}

// GIO's menu entry and scheme handler, and GTK's icon files, as the desktop resolves them.
export async function desktopLookup(env) {
  const { stdout } = await run(
    path.join(buildDir, 'packaging/vl-desktop-lookup'),
    [entryName, 'velmoradesktop', ...iconSizes.map(String)],
    { env },
  );
  return JSON.parse(stdout);
}

// Every path under `root` with its kind ("d", "f", or "l -> target"), sorted, relative to `root`.
export function listTree(root) {
  const out = [];
  const walk = (folder) => {
    for (const name of readdirSync(folder).sort()) {
      const full = path.join(folder, name);
      const stat = lstatSync(full);
      const relative = path.relative(root, full);
      if (stat.isSymbolicLink()) out.push(`${relative} l -> ${readlinkSync(full)}`);
      else if (stat.isDirectory()) {
        out.push(`${relative} d`);
        walk(full);
      } else out.push(`${relative} f`);
    }
  };
  walk(root);
  return out;
}

// Publishes a build folder as `version` to devsuite's update folder with `make release`'s script,
// signed with the dev key that scripts/setup.sh made and the dev build trusts.
export function publishRelease({ build, version, dataDir }) {
  return run(path.join(repoRoot, 'scripts/release.sh'), [], {
    env: {
      ...process.env,
      PROFILE: 'dev',
      VL_RELEASE_BUILD_DIR: build,
      VL_RELEASE_VERSION: version,
      VL_RELEASE_OUT: path.join(dataDir, 'updates'),
    },
  });
}

// The way a link of the host's scheme reaches the program on Linux: the desktop entry installed by
// scripts/install-desktop-entry.sh makes the host the scheme's default handler, and the desktop's
// opener starts it with the link, which the running copy then receives as a second launch.
import { expect, test } from 'vitest';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { repoRoot, startUrl } from '../support/paths.js';
import { eventually, hostBinary } from '../support/host.js';
import { useHostSuite } from '../support/suite.js';

const run = promisify(execFile);
const installScript = path.join(repoRoot, 'scripts/install-desktop-entry.sh');

const env = useHostSuite({ devsuite: true });

test('the desktop entry makes the host the handler of velmoradesktop links', async () => {
  const { stdout } = await run(installScript, [hostBinary], { env: env.host.env });
  expect(stdout).toContain('velmora-desktop.desktop');
  const entry = readFileSync(path.join(env.host.dirs.data, 'applications/velmora-desktop.desktop'), 'utf8');
  expect(entry).toContain(`Exec="${hostBinary}" %u\n`);
  expect(entry).toContain('MimeType=x-scheme-handler/velmoradesktop;\n');
  const { stdout: handler } = await run('xdg-mime', ['query', 'default', 'x-scheme-handler/velmoradesktop'], {
    env: env.host.env,
  });
  expect(handler.trim()).toBe('velmora-desktop.desktop');
});

test('a link opened on the desktop reaches the running host', async () => {
  await env.startSession();
  await eventually(async () => (await env.session.currentUrl()) === startUrl, { what: 'the start URL' });
  // A query without `code`, which the page would take out of its address as it signs in.
  await run('gio', ['open', 'velmoradesktop://auth-callback?probe=from-the-desktop'], { env: env.host.env });
  await eventually(async () => (await env.session.currentUrl()) === `${startUrl}?probe=from-the-desktop`, {
    what: 'the link loaded in the running host',
  });
});

test('a missing host binary is refused with a clear message and installs nothing new', async () => {
  const missing = path.join(env.host.dirs.home, 'no-such-binary');
  const failure = await run(installScript, [missing], { env: env.host.env }).catch((error) => error);
  expect(failure.code).toBe(1);
  expect(failure.stderr).toContain(`no host binary at ${missing}`);
  const entry = readFileSync(path.join(env.host.dirs.data, 'applications/velmora-desktop.desktop'), 'utf8');
  expect(entry).toContain(`Exec="${hostBinary}" %u\n`);
});

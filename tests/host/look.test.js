// The finished look in the real host (WebKitGTK under Xvfb): the resolved styles of the table shared
// with the Chromium suite, state by state, and the fonts, photograph and sheets the look rests on. The
// window cannot be made narrower than 900 px, so the small-screen rows are Chromium's alone. WebDriver
// cannot ask WebKit for reduced motion; WebKitGTK takes that preference from GTK's animation setting,
// so those rows run in a second host started with animations turned off in its private settings.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { beforeAll, describe, expect, test } from 'vitest';
import { signInHost } from '../support/host_page.js';
import { hostUi, expectRows, rowsOf } from '../support/look.js';
import { lookAssets } from '../support/look_assets.js';
import { lookTable, setups } from '../support/look_table.js';
import { useHostSuite } from '../support/suite.js';
import { desktopDriver } from './desktop_host.js';

const env = useHostSuite({ devsuite: true, session: true });

const REDUCED = 'reduced motion: ';
const hostSetups = setups.filter((setup) => rowsOf(lookTable, setup.name, 'host').length > 0);

async function signedInUi() {
  await signInHost(env.session);
  const d = desktopDriver(env.driver, env.session);
  await d.desktopReady();
  return hostUi(env.session, d);
}

const cases = (reduced) =>
  hostSetups
    .filter((setup) => setup.name.startsWith(REDUCED) === reduced)
    .map((setup) => [setup.name, setup]);

describe('computed styles in the real host', () => {
  let ui;
  beforeAll(async () => {
    ui = await signedInUi();
  });

  // The setups run in order, each from the state the one before it left.
  test.each(cases(false))('%s', async (name, setup) => {
    await setup.run(ui);
    await expectRows(ui, rowsOf(lookTable, name, 'host'));
  });

  test('both faces load over their weight ranges, the photograph is served, the blur has both forms', async () => {
    expect(await lookAssets(ui)).toEqual(lookAssets.expected);
  });
});

describe('computed styles in the real host with animations turned off', () => {
  let ui;
  beforeAll(async () => {
    const folder = path.join(env.host.dirs.config, 'gtk-3.0');
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
    await env.session.delete();
    await env.startSession();
    ui = await signedInUi();
  });

  test.each(cases(true))('%s', async (name, setup) => {
    await setup.run(ui);
    await expectRows(ui, rowsOf(lookTable, name, 'host'));
  });
});

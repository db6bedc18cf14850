// The real host showing the Finder module, for the Finder host tests and benchmark: devsuite serves a
// page built from the product's sources (tests/support/auth.js) from a copy of its site folder, on the
// suite's own origin, and the host, driven by WebKitWebDriver under Xvfb, signs in there with a real
// session and opens Finder windows through the Finder module.
import { rmSync } from 'node:fs';
import { startDevsuite } from '../support/devsuite.js';
import { modulePagePath, passwordGrant, recordFor, siteOrigin, siteWithModulePage } from '../support/auth.js';
import { eventually } from '../support/host.js';
import { finderModules } from '../browser/finder_page.js';
import { openInHost, startHostOnStartPage, stopHost } from '../support/host_page.js';

// devsuiteArgs: more arguments for devsuite (generated folders to seed, for one).
export async function startFinderHost({ devsuiteArgs = [] } = {}) {
  const parts = {};
  const siteCopy = await siteWithModulePage(finderModules);
  parts.stop = async () => {
    await stopHost(parts);
    await parts.devsuite?.stop();
    rmSync(siteCopy, { recursive: true, force: true });
  };
  parts.devsuite = await startDevsuite({ args: ['--site-dir', siteCopy, ...devsuiteArgs] });
  const session = await startHostOnStartPage(parts, { scriptTimeoutMs: 120000 });
  parts.tokens = await passwordGrant();
  await session.execute(
    'localStorage.setItem("vl-dash-session", arguments[0]); localStorage.setItem("vl-desktop-last-active", String(Date.now()));',
    [JSON.stringify(recordFor(parts.tokens))],
  );
  await openInHost(session, `${siteOrigin}${modulePagePath}`, {
    ready: 'return window.vlReady === true && !!document.querySelector("main.desk");',
    what: 'the signed-in module page',
  });
  await session.execute(`const wins = document.createElement('div'); wins.id = 'wins';
    document.getElementById('desk').append(wins);`);
  return parts;
}

export const hostView = 'section[aria-labelledby="wt-finder"] .finder';

export function hostSettled(session) {
  return eventually(
    () =>
      session.execute(
        `const a = document.querySelector('${hostView} .f-items'); return !!a && !a.hasAttribute('aria-busy');`,
      ),
    { what: 'the listing', timeoutMs: 120000 },
  );
}

// Opens the main Finder window at `location` and waits for its listing.
export async function openHostFinder(session, location) {
  await session.execute('window.vl.finder.openFinder(arguments[0]);', [location]);
  await hostSettled(session);
}

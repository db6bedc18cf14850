// A long day on the desktop in the real host (WebKitGTK under Xvfb, through WebKitWebDriver): the same
// round of opening and closing everything as in Chromium (tests/browser/soak.test.js), after which the
// page holds what it held after the first round: its elements, its listeners on the window and the
// document, its object URLs, workers and frames. WebKit lets a page force no collection, so the web
// process's memory is compared in the benchmark only (bench/soak.bench.js). VL_SOAK_CYCLES sets the
// number of rounds.
import { expect, it } from 'vitest';
import { useHostSuite } from '../support/suite.js';
import { useSoakDevsuite } from '../support/soak_suite.js';
import { signInHost, waitInPage } from '../support/host_page.js';
import { countsThatGrew, hostSoakDriver, runSoak, soakCycles } from '../support/soak.js';

const rounds = soakCycles(3);

// Before the host's hooks, so that the site and devsuite are there when the host starts.
useSoakDevsuite();
const env = useHostSuite({ session: true });

it(`gives back what ${rounds} rounds of opening and closing everything take`, async () => {
  await env.session.setTimeouts({ script: 120000 });
  await signInHost(env.session);
  await waitInPage(env.session, 'return !!document.querySelector(".dock-ul [data-app=\\"mail\\"]");', {
    what: "the site's catalogue in the dock",
  });
  const after = await runSoak(hostSoakDriver(env.session, env.driver.pid), rounds, { heap: false });
  expect(countsThatGrew(after), JSON.stringify(after)).toEqual([]);
});

// The auth service's cost per call: a password grant (argon2id verification), a refresh grant (rotation
// in the store) and GET /auth/v1/user (HS256 check and session lookup), each beside a static file of
// the same devsuite as the baseline measured in the same run. Prints milliseconds per call and the
// ratio of each to the baseline. devsuite needs the dev port, so as root the bench re-runs itself in a
// network namespace of its own.
import { runInOwnNetwork } from './bench_support.js';

runInOwnNetwork(import.meta.url);

const { startDevsuite } = await import('../tests/support/devsuite.js');
const { authCall, passwordGrant, refreshGrant } = await import('../tests/support/auth.js');
const { startUrl } = await import('../tests/support/paths.js');

const ROUNDS = 5;
const CALLS = 6;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Milliseconds per call for `count` sequential calls of `run`.
async function timeCalls(run, count) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i += 1) await run();
  return Number(process.hrtime.bigint() - start) / 1e6 / count;
}

const suite = await startDevsuite({ seed: true });
try {
  const staticUrl = new URL('/favicon.svg', startUrl).href;
  const fetchStatic = async () => {
    const response = await fetch(staticUrl);
    await response.arrayBuffer();
    if (!response.ok) throw new Error(`${staticUrl}: ${response.status}`);
  };
  let session = await passwordGrant();
  const refresh = async () => {
    const { status, body } = await refreshGrant(session.refresh_token);
    if (status !== 200) throw new Error(`refresh refused: ${status} ${JSON.stringify(body)}`);
    session = body;
  };
  const user = async () => {
    const { status } = await authCall('/auth/v1/user', { token: session.access_token });
    if (status !== 200) throw new Error(`user refused: ${status}`);
  };

  const kinds = { static: fetchStatic, password: () => passwordGrant(), refresh, user };
  const times = Object.fromEntries(Object.keys(kinds).map((k) => [k, []]));
  for (const run of Object.values(kinds)) await timeCalls(run, 2);
  // Alternate the kinds in every round so that drift in the machine's load hits them alike.
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const [kind, run] of Object.entries(kinds)) times[kind].push(await timeCalls(run, CALLS));
  }
  const base = median(times.static);
  console.log(`static file (baseline, same run): ${base.toFixed(2)} ms per call`);
  for (const kind of ['password', 'refresh', 'user']) {
    const ms = median(times[kind]);
    console.log(`${kind}: ${ms.toFixed(2)} ms per call, ratio to the static file ${(ms / base).toFixed(1)}`);
  }
} finally {
  await suite.stop();
}

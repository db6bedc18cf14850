// Benchmarks that start devsuite need the dev port. As root, such a bench re-runs itself in a network
// namespace of its own, so that it never meets another devsuite on the machine.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

// Call at the top of the bench with its import.meta.url; ends the process after the re-run, and
// returns at once inside the namespace or when not root.
export function rerunInOwnNetns(moduleUrl) {
  if (process.getuid?.() !== 0 || process.env.VL_BENCH_NETNS) return;
  const run = spawnSync(
    'unshare',
    ['-n', 'bash', '-c', 'ip link set lo up && exec "$0" "$1"', process.execPath, fileURLToPath(moduleUrl)],
    { stdio: 'inherit', env: { ...process.env, VL_BENCH_NETNS: '1' } },
  );
  process.exit(run.status ?? 1);
}

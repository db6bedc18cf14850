// Benchmarks that start devsuite need the dev port to themselves. As root, a benchmark re-runs itself
// in a network namespace of its own, so that it never meets another devsuite on the machine; call this
// first thing with the benchmark's import.meta.url. Returns only inside the namespace (or as non-root).
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

export function runInOwnNetwork(moduleUrl) {
  if (process.getuid?.() !== 0 || process.env.VL_BENCH_NETNS) return;
  const run = spawnSync(
    'unshare',
    ['-n', 'bash', '-c', 'ip link set lo up && exec "$0" "$1"', process.execPath, fileURLToPath(moduleUrl)],
    { stdio: 'inherit', env: { ...process.env, VL_BENCH_NETNS: '1' } },
  );
  process.exit(run.status ?? 1);
}

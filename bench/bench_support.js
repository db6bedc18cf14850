// Helpers the benchmarks share: running in a network namespace of their own, medians, and the web
// engine's web processes with their resident memory.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { processTable } from '../tests/support/processes.js';

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The resident memory of the web processes below process `root`, in KiB.
export function webProcessKiB(root, table = processTable()) {
  return webProcessesBelow(root, table).reduce((sum, pid) => sum + table.get(pid).rssKiB, 0);
}

// devsuite needs the dev port, which other work on the machine may hold: as root, a benchmark re-runs
// itself in a network namespace of its own and ends with that run's status. Elsewhere it returns.
export function runInOwnNetwork(moduleUrl) {
  if (process.getuid?.() !== 0 || process.env.VL_BENCH_NETNS) return;
  const self = fileURLToPath(moduleUrl);
  const run = spawnSync(
    'unshare',
    ['-n', 'bash', '-c', 'ip link set lo up && exec "$0" "$1"', process.execPath, self],
    { stdio: 'inherit', env: { ...process.env, VL_BENCH_NETNS: '1' } },
  );
  process.exit(run.status ?? 1);
}

// The web engine's web processes started below `root` (the web driver's process): they run inside
// bubblewrap, so they are found through their parents.
export function webProcessesBelow(root, table = processTable()) {
  const below = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, info] of table) {
      if (below.has(info.ppid) && !below.has(pid)) {
        below.add(pid);
        grew = true;
      }
    }
  }
  return [...table]
    .filter(([pid, info]) => below.has(pid) && /^WebKitWebProces/.test(info.name))
    .map(([pid]) => pid);
}

// A figure of /proc/<pid>/status in KiB: 'VmRSS' (resident now) or 'VmHWM' (the resident peak).
export function residentKiB(pid, key) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'));
  return line ? Number(line[1]) : 0;
}

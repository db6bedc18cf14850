// Helpers the benchmarks share: running in a network namespace of their own, medians, and the resident
// memory of the web engine's processes.
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Every process of the machine: its parent, name and resident memory.
export function processTable() {
  const table = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const rss = readFileSync(`/proc/${entry}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
      table.set(Number(entry), { ppid, name, rssKiB: rss ? Number(rss[1]) : 0 });
    } catch {
      // The process ended while we looked.
    }
  }
  return table;
}

// Resident memory of `root` and everything below it, by kind of process (`browserPid` is the UI
// process). The web and network processes run inside bubblewrap, so they are found under its helper
// processes.
export function memoryBelow(root, browserPid, table = processTable()) {
  const shares = { ui: 0, web: 0, network: 0, other: 0 };
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    for (const [child, info] of table) if (info.ppid === pid) queue.push(child);
    const info = table.get(pid);
    if (!info || pid === root) continue;
    if (pid === browserPid) shares.ui += info.rssKiB;
    else if (/WebKitWebProces|WebKitWebProcess/.test(info.name)) shares.web += info.rssKiB;
    else if (/WebKitNetworkPr/.test(info.name)) shares.network += info.rssKiB;
    else shares.other += info.rssKiB;
  }
  shares.total = shares.ui + shares.web + shares.network + shares.other;
  return shares;
}

// The resident memory of the web processes below process `root`, in KiB.
export function webProcessKiB(table, root) {
  return memoryBelow(root, -1, table).web;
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

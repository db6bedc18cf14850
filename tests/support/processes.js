// Resident memory of a program and its helper processes, read from /proc. WebKitGTK's web and network
// processes run inside bubblewrap, so they are found under its helper processes.
import { readFileSync, readdirSync } from 'node:fs';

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

// Resident memory (KiB) of everything below `root`, by kind of process: `browserPid` is the UI
// process; web and network processes are told apart by their names.
export function memoryBelow(root, browserPid) {
  const table = processTable();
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

// The pid of the browser program (the host or MiniBrowser) that WebKitWebDriver started.
export function browserBelow(driverPid, pattern = /velmora|MiniBrowser/) {
  const found = [...processTable()].find(([, info]) => info.ppid === driverPid && pattern.test(info.name));
  return found ? found[0] : -1;
}

// Helpers the benchmarks share: running in a network namespace of their own, and filling a devsuite
// folder with many nodes through the drive API.
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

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
export function webProcessesBelow(root) {
  const table = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      table.push({ pid: Number(entry), ppid, web: /\(WebKitWebProces/.test(stat) });
    } catch {
      // The process ended while we looked.
    }
  }
  const below = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of table) {
      if (below.has(p.ppid) && !below.has(p.pid)) {
        below.add(p.pid);
        grew = true;
      }
    }
  }
  return table.filter((p) => p.web && below.has(p.pid)).map((p) => p.pid);
}

// A figure of /proc/<pid>/status in KiB: 'VmRSS' (resident now) or 'VmHWM' (the resident peak).
export function residentKiB(pid, key) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'));
  return line ? Number(line[1]) : 0;
}

// One drive API call with a bearer token; resolves to the parsed JSON body, throws on a failure.
export async function driveRequest(api, token, method, pathAndQuery, body, contentType = 'application/json') {
  const response = await fetch(api + pathAndQuery, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': contentType },
    body,
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${pathAndQuery}: ${response.status} ${text}`);
  return JSON.parse(text);
}

// Fills the folder with `nodes` nodes, a few requests in flight at a time: the first `files` are small
// files sent through the full upload protocol, named by fileName(i); the rest are folders named by
// folderName(i).
export async function fillFolder(api, token, parentId, { nodes, files, fileName, folderName }) {
  const call = (...args) => driveRequest(api, token, ...args);
  async function addFile(i) {
    const bytes = `file ${i}\n`;
    const upload = await call(
      'POST',
      '/uploads',
      JSON.stringify({
        parentId,
        name: fileName(i),
        size: bytes.length,
        mime: null,
        device: 'bench',
        onConflict: 'copy',
      }),
    );
    await call('PUT', `/uploads/${upload.id}/chunks/0`, bytes, 'application/octet-stream');
    await call('POST', `/uploads/${upload.id}/commit`, JSON.stringify({ sha256: null }));
  }
  let next = 0;
  async function worker() {
    while (next < nodes) {
      const i = next++;
      if (i < files) await addFile(i);
      else await call('POST', '/folders', JSON.stringify({ name: folderName(i), parentId }));
    }
  }
  await Promise.all(Array.from({ length: 4 }, worker));
}

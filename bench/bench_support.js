// Helpers the benchmarks share: running in a network namespace of their own, and filling a devsuite
// folder with many nodes through the drive API.
import { spawnSync } from 'node:child_process';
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

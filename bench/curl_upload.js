// The baseline of the upload benchmarks: curl sending a file to devsuite the way the page does (create
// the upload, every chunk with `curl -T` on one connection, sha256sum, commit), timed from Node.
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readSync, writeSync } from 'node:fs';
import path from 'node:path';
import { profile } from '../tests/support/paths.js';

const API = `${profile.VL_API_BASE}/drive/v1`;

function curl(args) {
  return execFileSync('curl', ['-sS', '--fail', ...args], { encoding: 'utf8', maxBuffer: 16 * 1024 * 1024 });
}

export function seconds(since) {
  return Number(process.hrtime.bigint() - since) / 1e9;
}

function postJson(token, url, body) {
  return JSON.parse(
    curl([
      '-X',
      'POST',
      '-H',
      `Authorization: Bearer ${token}`,
      '-H',
      'Content-Type: application/json',
      '--data',
      JSON.stringify(body),
      url,
    ]),
  );
}

// Creates an upload of `size` bytes in the root; answers devsuite's { id, chunkBytes }.
export function createUpload(token, name, size) {
  const body = { parentId: null, name, size, mime: null, device: 'Velmora Desktop', onConflict: 'copy' };
  return postJson(token, `${API}/uploads`, body);
}

// The chunk size devsuite announces, as the page reads it.
export function announcedChunkBytes(token) {
  const probe = createUpload(token, 'probe.bin', 1);
  return Number.isSafeInteger(probe.chunkBytes) && probe.chunkBytes > 0 ? probe.chunkBytes : 8388608;
}

// Cuts the file into the chunk files curl sends; done before timing, like the browser's file on disk.
export function splitFile(file, dir, chunkBytes) {
  const names = [];
  const fd = openSync(file, 'r');
  const buffer = Buffer.alloc(chunkBytes);
  try {
    for (let i = 0; ; i += 1) {
      const n = readSync(fd, buffer, 0, chunkBytes, null);
      if (n === 0 && i > 0) break;
      const name = path.join(dir, `chunk-${i}`);
      const out = openSync(name, 'w');
      writeSync(out, buffer, 0, n);
      closeSync(out);
      names.push(name);
      if (n < chunkBytes) break;
    }
  } finally {
    closeSync(fd);
  }
  return names;
}

// One upload of `file` (already cut into `chunks`) of `size` bytes; returns the whole time and the
// chunk phase's time in seconds.
export function curlUpload(token, { file, chunks, size, name }) {
  const start = process.hrtime.bigint();
  const { id } = createUpload(token, name, size);
  const chunkStart = process.hrtime.bigint();
  const pairs = chunks.flatMap((c, i) => ['-T', c, `${API}/uploads/${id}/chunks/${i}`]);
  curl(['-H', `Authorization: Bearer ${token}`, '-H', 'Content-Type: application/octet-stream', ...pairs]);
  const chunkSeconds = seconds(chunkStart);
  const sha256 = execFileSync('sha256sum', [file], { encoding: 'utf8' }).split(' ')[0];
  const committed = postJson(token, `${API}/uploads/${id}/commit`, { sha256 });
  if (committed.node?.size !== size) throw new Error(`curl upload stored ${JSON.stringify(committed)}`);
  return { total: seconds(start), chunks: chunkSeconds };
}

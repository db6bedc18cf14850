// The SHA-256 of a blob, hashed piece by piece as its stream delivers them, so that a file of hundreds
// of MiB is never held in memory whole. The engine's crypto.subtle cannot hash in pieces; this uses a
// WebAssembly SHA-256 instead.
import { createSHA256 } from 'hash-wasm';

// Resolves to 64 lower-case hexadecimal digits; rejects with the stream's error when the blob cannot be
// read to its end, or with the engine's error when it cannot run the hash.
export async function streamDigest(blob) {
  const hash = await createSHA256();
  hash.init();
  const reader = blob.stream().getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    hash.update(value);
  }
  return hash.digest('hex');
}

// The content digest an upload commits with: the SHA-256 of the file's bytes as 64 lower-case hex
// digits, or null above the digest limit or where the engine offers no crypto.subtle (pages served over
// plain HTTP from a non-local host). During an upload the chunk workers work it out piece by piece as
// they read the chunks (upload_chunks.js); fileDigest is for an engine where no worker can run, and
// reads the whole file at once.

// Larger files are committed without a digest.
export const DIGEST_LIMIT_BYTES = 536870912;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

export const canDigest = (file) => file.size <= DIGEST_LIMIT_BYTES && Boolean(globalThis.crypto?.subtle);

// The whole file read into memory and hashed by the engine.
export async function fileDigest(file) {
  return canDigest(file)
    ? hex(await globalThis.crypto.subtle.digest('SHA-256', await file.arrayBuffer()))
    : null;
}

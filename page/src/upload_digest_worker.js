// Digests one file for an upload away from the page's thread, while the page sends the file's chunks.
// The page posts { file } once and gets one answer: { ok: true, hex }, or { ok: false, name, message }
// when the file could not be read or the hash could not run here.
import { streamDigest } from './stream_digest.js';

self.addEventListener(
  'message',
  async (event) => {
    try {
      self.postMessage({ ok: true, hex: await streamDigest(event.data.file) });
    } catch (error) {
      self.postMessage({
        ok: false,
        name: String(error?.name ?? 'Error'),
        message: String(error?.message ?? error),
      });
    }
  },
  { once: true },
);

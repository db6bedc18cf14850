import { afterEach, describe, expect, test, vi } from 'vitest';
import { createHash, randomBytes } from 'node:crypto';
import { streamDigest } from '../../src/stream_digest.js';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Random bytes, so that a dropped, repeated or reordered piece shows in the digest.
const pattern = (n) => new Uint8Array(randomBytes(n));

// A blob whose stream delivers `bytes` in pieces of `piece` bytes, then fails with `error` if given.
function streamedBlob(bytes, piece, error) {
  return {
    stream: () =>
      new ReadableStream({
        start(controller) {
          for (let at = 0; at < bytes.length; at += piece) controller.enqueue(bytes.slice(at, at + piece));
          if (error) controller.error(error);
          else controller.close();
        },
      }),
  };
}

describe('streamDigest', () => {
  test.each([
    ['no bytes', 0, 1],
    ['three bytes', 3, 1],
    ['a piece at a time of a prime size', 100003, 4099],
    ['8 MiB and one byte in 2 MiB pieces', 8388609, 2097152],
  ])('of %s is the SHA-256 in lower-case hex', async (_case, size, piece) => {
    const bytes = pattern(size);
    expect(await streamDigest(streamedBlob(bytes, piece))).toBe(sha256(bytes));
  });

  test('of a real Blob', async () => {
    expect(await streamDigest(new Blob(['a', 'bc']))).toBe(sha256('abc'));
  });

  test('rejects with the read error of a stream that fails', async () => {
    const error = new DOMException('The file could not be read.', 'NotReadableError');
    await expect(streamDigest(streamedBlob(pattern(10), 4, error))).rejects.toBe(error);
  });
});

describe('the digest worker', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.resetModules();
  });

  // Loads the worker's script into this scope and hands it `message`; resolves to its one answer.
  async function answerOf(message) {
    const answers = [];
    vi.spyOn(self, 'postMessage').mockImplementation((data) => answers.push(data));
    await import('../../src/upload_digest_worker.js');
    const event = new Event('message');
    event.data = message;
    self.dispatchEvent(event);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    return answers[0];
  }

  test('answers the digest of the file it is given', async () => {
    expect(await answerOf({ file: new Blob(['abc']) })).toEqual({ ok: true, hex: sha256('abc') });
  });

  test('answers the name and message of a read failure', async () => {
    const error = new DOMException('The file could not be read.', 'NotReadableError');
    expect(await answerOf({ file: streamedBlob(pattern(10), 4, error) })).toEqual({
      ok: false,
      name: 'NotReadableError',
      message: 'The file could not be read.',
    });
  });
});

// Reads chunks of an upload away from the page's thread, piece by piece: into the file's SHA-256 (the
// hash's state after each chunk is answered, so that another worker can go on from it), or, where the
// page sends the chunk from memory, into a blob of the chunk, which this worker then sends when the
// page says it is the chunk's turn. The page ends a sending worker once its chunk is done, which also
// releases at once whatever the engine kept for the chunk's body.
//
// The page posts { job } first:
//   file: the file;
//   ranges: [index, start, end] of each chunk to read, in order;
//   state: the hash's saved state after the chunks before the first range (null from the start);
//   hash: whether to hash at all (false for a file committed without a digest);
//   last: the index of the file's last chunk, whose answer also carries the file's digest (-1: none);
//   body: 'memory' to build the (one) chunk's blob and send it, null to only read;
//   stream: read each chunk as a stream, in the pieces the engine delivers (Chromium reads a file
//           fastest so), rather than in pieces of a size of its own.
// and, for a chunk sent from here, { send: { url, authorization } } once it may go.
//
// The worker answers { hashed: { index, state, hex } } for each chunk read (hex only for the last
// chunk), { sent: { status, body } } once the service answered a chunk sent from here (status 0 when it
// could not be reached; body, the parsed answer of a refusal), and { failed: { name, message } } when
// the file could not be read or the hash could not run here.
import { runJob } from './upload_chunk_reader.js';

let giveTurn;
const turn = new Promise((resolve) => {
  giveTurn = resolve;
});

const post = (message) => self.postMessage(message);

self.addEventListener('message', (event) => {
  const data = event.data;
  if (data?.send) giveTurn(data.send);
  else if (data?.job) {
    runJob(data.job, post, turn).catch((error) =>
      post({ failed: { name: String(error?.name ?? 'Error'), message: String(error?.message ?? error) } }),
    );
  }
});

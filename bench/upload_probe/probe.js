// The in-page half of the upload probe: one upload of the picked file (window.vlPicked) to devsuite,
// its chunks sent in one of the ways below, timed. A plain function, so that WebDriver can send it to
// the host as script text; it resolves to the timings in milliseconds. The ways:
//   slice-fetch, slice-xhr: each chunk a slice of the file, which the engine reads as it sends it;
//   buffer-fetch, buffer-xhr: each chunk read by the page into an ArrayBuffer first (`read` is the time
//     the reads took), the buffer given up right after the request took its copy;
//   pieces-fetch: each chunk read in 4 MiB pieces into a blob that grows piece by piece;
//   worker-hash, worker-nohash: the page's own chunk worker (upload_chunk_worker.js), one per chunk, one
//     chunk at a time, with and without the digest; `readSend` lists each chunk's read and send times.
export async function probeUpload({ api, token, variant, workerUrl }) {
  const file = window.vlPicked;
  const now = () => performance.now();
  const auth = `Bearer ${token}`;
  const json = async (path, body) => {
    const r = await fetch(api + path, {
      method: 'POST',
      headers: { Authorization: auth, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (!r.ok) throw new Error(`${path}: ${r.status} ${await r.text()}`);
    return r.json();
  };
  const created = await json('/uploads', {
    parentId: null,
    name: `probe-${variant}.bin`,
    size: file.size,
    mime: null,
    device: 'probe',
    onConflict: 'copy',
  });
  const { chunkBytes } = created;
  const count = Math.max(1, Math.ceil(file.size / chunkBytes));
  const url = (i) => `${api}/uploads/${created.id}/chunks/${i}`;
  const range = (i) => [i * chunkBytes, Math.min(file.size, (i + 1) * chunkBytes)];
  const slice = (i) => file.slice(...range(i));
  const put = async (i, body) => {
    const r = await fetch(url(i), {
      method: 'PUT',
      headers: { Authorization: auth, 'Content-Type': 'application/octet-stream' },
      body,
    });
    if (!r.ok) throw new Error(`chunk ${i}: ${r.status}`);
  };
  const putXhr = (i, body) =>
    new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open('PUT', url(i));
      xhr.setRequestHeader('Authorization', auth);
      xhr.setRequestHeader('Content-Type', 'application/octet-stream');
      xhr.onload = () => (xhr.status < 300 ? resolve() : reject(new Error(`chunk ${i}: ${xhr.status}`)));
      xhr.onerror = () => reject(new Error(`chunk ${i}: network`));
      xhr.send(body);
    });
  const send = variant.endsWith('-xhr') ? putXhr : put;

  // One chunk through the page's own worker: read (and hashed), then sent.
  async function throughWorker(i, state, hash) {
    const worker = new Worker(workerUrl, { type: 'module' });
    const answers = [];
    let wake = () => {};
    worker.onmessage = (e) => {
      answers.push([now(), e.data]);
      wake();
    };
    const answer = async (key) => {
      for (;;) {
        const found = answers.find(([, d]) => d[key] || d.failed);
        if (found?.[1].failed) throw new Error(JSON.stringify(found[1].failed));
        if (found) return found;
        await new Promise((resolve) => {
          wake = resolve;
        });
      }
    };
    const t0 = now();
    const job = {
      file,
      ranges: [[i, ...range(i)]],
      state,
      hash,
      last: count - 1,
      body: 'memory',
      stream: false,
    };
    worker.postMessage({ job });
    const [readAt, read] = await answer('hashed');
    worker.postMessage({ send: { url: url(i), authorization: auth } });
    const [sentAt] = await answer('sent');
    worker.terminate();
    return { state: read.hashed.state, times: [Math.round(readAt - t0), Math.round(sentAt - readAt)] };
  }

  const t = { read: 0 };
  const start = now();
  if (variant.startsWith('slice-')) {
    for (let i = 0; i < count; i += 1) await send(i, slice(i));
  } else if (variant.startsWith('buffer-')) {
    for (let i = 0; i < count; i += 1) {
      const r0 = now();
      const buffer = await slice(i).arrayBuffer();
      t.read += now() - r0;
      const sending = send(i, buffer);
      buffer.transfer?.(0);
      await sending;
    }
  } else if (variant.startsWith('pieces-')) {
    const PIECE = 4194304;
    for (let i = 0; i < count; i += 1) {
      const r0 = now();
      const part = slice(i);
      let blob = new Blob([]);
      for (let at = 0; at < part.size; at += PIECE) {
        const piece = await part.slice(at, at + PIECE).arrayBuffer();
        blob = new Blob([blob, piece]);
        piece.transfer?.(0);
      }
      t.read += now() - r0;
      await send(i, blob);
    }
  } else if (variant.startsWith('worker-')) {
    const hash = variant === 'worker-hash';
    const readSend = [];
    let state = null;
    for (let i = 0; i < count; i += 1) {
      const done = await throughWorker(i, state, hash);
      state = done.state;
      readSend.push(done.times);
    }
    t.readSend = JSON.stringify(readSend);
  } else {
    throw new Error(`unknown variant ${variant}`);
  }
  t.chunks = now() - start;
  await json(`/uploads/${created.id}/commit`, { sha256: null });
  for (const key of ['read', 'chunks']) t[key] = Math.round(t[key]);
  return t;
}

// Runs the workbook worker for one file: sends the bytes, waits for the sheets, and ends the worker
// when it answers, fails, runs past the time limit or is no longer wanted.

export const defaultTimeLimit = 60000;

let timeLimit = defaultTimeLimit;
let makeWorker = () => new Worker(new URL('./workbook_worker.js', import.meta.url), { type: 'module' });

// For tests: a shorter limit, or a stand-in worker.
export function setWorkbookReaderForTests({ limit = defaultTimeLimit, worker } = {}) {
  timeLimit = limit;
  if (worker) makeWorker = worker;
}

export function resetWorkbookReaderForTests() {
  timeLimit = defaultTimeLimit;
  makeWorker = () => new Worker(new URL('./workbook_worker.js', import.meta.url), { type: 'module' });
}

// The worker's answer is treated as untrusted: only a list of string names and, per name, a string of
// markup or nothing is accepted.
export function checkedSheets(answer) {
  if (!answer || typeof answer !== 'object') throw new Error('the workbook could not be read');
  if (answer.ok !== true)
    throw new Error(typeof answer.message === 'string' ? answer.message : 'the workbook could not be read');
  const { names, html } = answer;
  if (!Array.isArray(names) || !Array.isArray(html) || names.length !== html.length) {
    throw new Error('the workbook could not be read');
  }
  const sheets = new Map();
  names.forEach((name, i) => {
    if (typeof name !== 'string') throw new Error('the workbook could not be read');
    if (!sheets.has(name) && typeof html[i] === 'string') sheets.set(name, html[i]);
  });
  return { names: [...names], sheets };
}

// Resolves to { names, sheets } (sheets: a Map from name to markup text).
export function readWorkbookInWorker(bytes, { signal } = {}) {
  return new Promise((resolve, reject) => {
    const worker = makeWorker();
    let timer;
    const finish = (settle, value) => {
      clearTimeout(timer);
      worker.terminate();
      signal?.removeEventListener('abort', onAbort);
      settle(value);
    };
    const onAbort = () => finish(reject, new Error('the workbook is no longer shown'));
    if (signal?.aborted) return onAbort();
    signal?.addEventListener('abort', onAbort, { once: true });
    timer = setTimeout(() => finish(reject, new Error('the workbook took too long to read')), timeLimit);
    worker.addEventListener('message', (event) => {
      try {
        finish(resolve, checkedSheets(event.data));
      } catch (error) {
        finish(reject, error);
      }
    });
    worker.addEventListener('error', (event) => {
      event.preventDefault?.();
      finish(reject, new Error(event.message || 'the workbook reader could not start'));
    });
    worker.postMessage(bytes, [bytes]);
  });
}

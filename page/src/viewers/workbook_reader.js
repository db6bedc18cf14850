// Runs the workbook worker for one viewer: sends the bytes, then asks for the selected sheet's rows a
// piece at a time, one request at a time. The worker keeps the workbook for the viewer's tabs and is
// ended when a request runs past the time limit, when it fails to start, or when the viewer no longer
// wants the workbook (its signal aborts, or it calls close()).

export const defaultTimeLimit = 60000;

const newWorker = () => new Worker(new URL('./workbook_worker.js', import.meta.url), { type: 'module' });

let timeLimit = defaultTimeLimit;
let makeWorker = newWorker;

// For tests: a shorter limit, or a stand-in worker.
export function setWorkbookReaderForTests({ limit = defaultTimeLimit, worker } = {}) {
  timeLimit = limit;
  if (worker) makeWorker = worker;
}

export function resetWorkbookReaderForTests() {
  timeLimit = defaultTimeLimit;
  makeWorker = newWorker;
}

const unreadable = () => new Error('the workbook could not be read');

// The worker's answers are treated as untrusted: a failure keeps only a text message, the names must
// be a list of texts, and a piece of rows must hold texts, counts and spans that fit together, with a
// next row that moves on. Nothing of a piece is markup but its formatted cells, which the viewer
// sanitises.
function checkedAnswer(answer) {
  if (!answer || typeof answer !== 'object') throw unreadable();
  if (answer.ok !== true) {
    throw typeof answer.message === 'string' ? new Error(answer.message) : unreadable();
  }
  return answer;
}

export function checkedNames(answer) {
  const { names } = checkedAnswer(answer);
  if (!Array.isArray(names) || !names.every((name) => typeof name === 'string')) throw unreadable();
  return [...names];
}

const count = (value) => Number.isSafeInteger(value) && value >= 0;
const span = (value) => Number.isSafeInteger(value) && value >= 1;

// [cell, text] pairs for cells in increasing order, each below `cells`.
function cellTexts(list, cells) {
  let last = -1;
  return (
    Array.isArray(list) &&
    list.every((entry) => {
      const fits =
        Array.isArray(entry) &&
        entry.length === 2 &&
        count(entry[0]) &&
        entry[0] > last &&
        entry[0] < cells &&
        typeof entry[1] === 'string';
      last = fits ? entry[0] : last;
      return fits;
    })
  );
}

// Flat [cell, rowspan, colspan] triples for cells in increasing order, each below `cells`.
function cellSpans(list, cells) {
  if (!Array.isArray(list) || list.length % 3 !== 0) return false;
  for (let i = 0, last = -1; i < list.length; i += 3) {
    if (!count(list[i]) || list[i] <= last || list[i] >= cells) return false;
    if (!span(list[i + 1]) || !span(list[i + 2])) return false;
    last = list[i];
  }
  return true;
}

function checkedPiece(piece) {
  if (!piece || typeof piece !== 'object') return false;
  const { columns, rows, texts, spans, links, rich } = piece;
  if (!count(columns) || !Array.isArray(rows) || !Array.isArray(texts)) return false;
  let cells = 0;
  for (const cellsOfRow of rows) {
    if (!count(cellsOfRow)) return false;
    cells += cellsOfRow;
  }
  if (cells !== texts.length) return false;
  for (const text of texts) if (typeof text !== 'string') return false;
  return cellSpans(spans, cells) && cellTexts(links, cells) && cellTexts(rich, cells);
}

export function checkedRows(answer, from) {
  const { piece, next } = checkedAnswer(answer);
  if (piece !== null && !checkedPiece(piece)) throw unreadable();
  if (next !== null && !(Number.isSafeInteger(next) && next > from)) throw unreadable();
  if (piece === null) return { piece: null, next: null };
  const { columns, rows, texts, spans, links, rich } = piece;
  return { piece: { columns, rows, texts, spans, links, rich }, next };
}

// Resolves to { names, rows(sheet, from, count), close() } once the worker has read the workbook.
// rows() resolves to { piece, next }: the cells of the piece (null for a sheet the workbook does not
// have; see workbook_worker.js) and the row to ask for next, or null after the sheet's last row.
// After the worker has ended, every request fails with the reason it ended.
export function openWorkbookInWorker(bytes, { signal } = {}) {
  const worker = makeWorker();
  let ended = null;
  let waiting = null;
  let queue = Promise.resolve();

  const end = (error) => {
    if (ended) return;
    ended = error;
    worker.terminate();
    signal?.removeEventListener('abort', onAbort);
    waiting?.fail(error);
  };
  const onAbort = () => end(new Error('the workbook is no longer shown'));

  worker.addEventListener('message', (event) => waiting?.done(event.data));
  worker.addEventListener('error', (event) => {
    event.preventDefault?.();
    end(new Error(event.message || 'the workbook reader could not start'));
  });

  // One request on the wire at a time; the time limit counts from the moment it is sent.
  const request = (message, transfer = []) => {
    const sent = queue.then(
      () =>
        new Promise((resolve, reject) => {
          if (ended) return reject(ended);
          const timer = setTimeout(() => end(new Error('the workbook took too long to read')), timeLimit);
          const settle = (fn, value) => {
            clearTimeout(timer);
            waiting = null;
            fn(value);
          };
          waiting = { done: (data) => settle(resolve, data), fail: (error) => settle(reject, error) };
          worker.postMessage(message, transfer);
        }),
    );
    queue = sent.catch(() => {});
    return sent;
  };

  if (signal?.aborted) onAbort();
  else signal?.addEventListener('abort', onAbort, { once: true });

  const rows = async (sheet, from, count) =>
    checkedRows(await request({ type: 'rows', sheet, from, count }), from);
  const close = () => end(new Error('the workbook is closed'));

  return request({ type: 'read', bytes }, [bytes]).then(
    (answer) => {
      try {
        return { names: checkedNames(answer), rows, close };
      } catch (error) {
        end(error);
        throw error;
      }
    },
    (error) => {
      end(error);
      throw error;
    },
  );
}

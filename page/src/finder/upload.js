// Uploads from the computer into a Finder location: files go one after another, the view's heading shows
// the running file's progress beside a Cancel button, every file ends with a notice of its own, and the
// view reloads once when the whole batch is done. A failed file is reported (with Retry where trying
// again may help) and the next one follows; Cancel stops the running file and leaves the rest unsent.
import { uploadFile } from '../drive_upload.js';
import { announce } from '../announce.js';
import { showToast } from '../toast.js';
import { notifyDriveChanged } from '../drive_events.js';
import { headingPacer, progressHeading, progressMeter } from './upload_progress.js';

export { progressHeading };

export const NO_TARGET_MESSAGE = 'Open a folder to upload into it.';

// Batches wait for the one before them, so that uploads run one file at a time across the page, also
// when a second drop arrives while the first batch is still sending.
let queue = Promise.resolve();

export function resetUploadsForTests() {
  queue = Promise.resolve();
}

const messageOf = (error) => String(error?.message ?? error);

// "a", "a and b", "a, b and c".
function namesOf(names) {
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
}

// What a cancelled batch did: the names the service gave the stored files, and the files left unsent.
export function cancelledText(uploaded, notUploaded) {
  const parts = ['Upload cancelled.'];
  if (uploaded.length) parts.push(`Uploaded ${namesOf(uploaded)}.`);
  if (notUploaded.length) parts.push(`Not uploaded: ${namesOf(notUploaded)}.`);
  return parts.join(' ');
}

// The file's failure, with Retry when another try may succeed.
function failureNotice(failed, retry) {
  const { file, error } = failed;
  showToast(
    `${file.name}: ${messageOf(error)}`,
    true,
    error?.retry ? { label: 'Retry', run: retry } : undefined,
  );
}

async function uploadOne(job, batch) {
  const { file } = job;
  announce(`Uploading ${file.name}`);
  const meter = progressMeter(file.size, { resumed: Boolean(job.retry) });
  const heading = headingPacer(batch.view.setHeading);
  heading.show(progressHeading(file.name, 0), true);
  const onProgress = (fraction) => heading.show(meter(file.name, fraction), fraction === 1);
  try {
    const node = await uploadFile(file, batch.parentId, onProgress, {
      signal: batch.cancel.signal,
      retry: job.retry,
    });
    batch.uploaded.push(node?.name ?? file.name);
    showToast(`Uploaded ${node?.name ?? file.name}`);
  } catch (error) {
    if (error?.name === 'AbortError') {
      batch.unsent.push(file.name);
      return;
    }
    const failed = { file, error };
    batch.failed.push(failed);
    failureNotice(failed, () => retryFiles([failed], batch.parentId, batch.view));
  } finally {
    heading.stop();
  }
}

// The notice a batch ends with. A cancelled batch says what was stored and what was not. Otherwise a
// failure that a later file's notice covered is shown again, so that no failed file goes unnoticed.
function finalNotice(batch, lastWasFailure) {
  const { failed } = batch;
  if (batch.cancel.signal.aborted && batch.unsent.length) {
    const notUploaded = [...failed.map((f) => f.file.name), ...batch.unsent];
    showToast(cancelledText(batch.uploaded, notUploaded));
  } else if (failed.length === 1 && !lastWasFailure) {
    failureNotice(failed[0], () => retryFiles(failed, batch.parentId, batch.view));
  } else if (failed.length > 1) {
    const again = failed.filter((f) => f.error?.retry);
    const text = `Couldn't upload ${namesOf(failed.map((f) => f.file.name))}.`;
    showToast(
      text,
      true,
      again.length ? { label: 'Retry', run: () => retryFiles(again, batch.parentId, batch.view) } : undefined,
    );
  }
}

async function runBatch(jobs, parentId, view) {
  const batch = { view, parentId, cancel: new AbortController(), uploaded: [], failed: [], unsent: [] };
  view.setUploadCancel?.(() => batch.cancel.abort());
  let lastWasFailure = false;
  try {
    for (const job of jobs) {
      if (batch.cancel.signal.aborted) {
        batch.unsent.push(job.file.name);
        continue;
      }
      const failures = batch.failed.length;
      await uploadOne(job, batch);
      lastWasFailure = batch.failed.length > failures;
    }
  } finally {
    view.setUploadCancel?.(null);
    // The heading ends even when the listing below cannot be had again.
    view.setHeading(null);
  }
  finalNotice(batch, lastWasFailure);
  // Other views hear of the new files even when this one could not list them again; when nothing was
  // stored, nothing changed and nobody is told. This view's load starts first, so that it is not
  // loaded again for the notice.
  const reloaded = view.reload();
  if (batch.uploaded.length) notifyDriveChanged();
  await reloaded;
}

function enqueue(jobs, parentId, view) {
  const batch = queue.then(() => runBatch(jobs, parentId, view));
  // A reload that throws must not stop the batches queued after this one.
  queue = batch.catch(() => {});
  return queue;
}

// Tries the failed files again, each going on with its own upload.
function retryFiles(failed, parentId, view) {
  return enqueue(
    failed.map((f) => ({ file: f.file, retry: f.error?.retry })),
    parentId,
    view,
  );
}

// Uploads `files` (a FileList or an array) into `target` ({ parentId }, or null where the location has
// no upload target). `view` supplies setHeading(text) for the progress (null puts the title back),
// setUploadCancel(run) for the Cancel button (null takes it away) and reload() for the end of the
// batch. Resolves when the batch is done; never rejects, since every failure has been shown.
export function uploadFiles(files, target, view) {
  if (!target) {
    showToast(NO_TARGET_MESSAGE, true);
    return Promise.resolve();
  }
  const list = Array.from(files ?? []);
  if (list.length === 0) return Promise.resolve();
  return enqueue(
    list.map((file) => ({ file })),
    target.parentId,
    view,
  );
}

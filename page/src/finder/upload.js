// Uploads from the computer into a Finder location: files go one after another, the view's heading shows
// the running file's progress, every file ends with a notice of its own, and the view reloads once when
// the whole batch is done. A failed file is reported and the next one follows.
import { uploadFile } from '../drive.js';
import { announce } from '../announce.js';
import { showToast } from '../toast.js';
import { notifyDriveChanged } from '../drive_events.js';

export const NO_TARGET_MESSAGE = 'Open a folder to upload into it.';

// Batches wait for the one before them, so that uploads run one file at a time across the page, also
// when a second drop arrives while the first batch is still sending.
let queue = Promise.resolve();

export function resetUploadsForTests() {
  queue = Promise.resolve();
}

export function progressHeading(name, fraction) {
  return `Uploading ${name} ${Math.round(fraction * 100)}%`;
}

async function uploadOne(file, parentId, setHeading) {
  announce(`Uploading ${file.name}`);
  setHeading(progressHeading(file.name, 0));
  try {
    await uploadFile(file, parentId, (fraction) => setHeading(progressHeading(file.name, fraction)));
    showToast(`Uploaded ${file.name}`);
  } catch (error) {
    showToast(`${file.name}: ${error?.message ?? error}`, true);
  }
}

async function runBatch(files, parentId, view) {
  for (const file of files) await uploadOne(file, parentId, view.setHeading);
  // The reload puts the location's title back into the heading. Other views hear of the new files even
  // when this one could not list them again.
  try {
    await view.reload();
  } finally {
    notifyDriveChanged();
  }
}

// Uploads `files` (a FileList or an array) into `target` ({ parentId }, or null where the location has
// no upload target). `view` supplies
// setHeading(text) for the progress and reload() for the end of the batch. Resolves when the batch is
// done; never rejects, since every failure has been shown.
export function uploadFiles(files, target, view) {
  if (!target) {
    showToast(NO_TARGET_MESSAGE, true);
    return Promise.resolve();
  }
  const list = Array.from(files ?? []);
  if (list.length === 0) return Promise.resolve();
  const batch = queue.then(() => runBatch(list, target.parentId, view));
  // A reload that throws must not stop the batches queued after this one.
  queue = batch.catch(() => {});
  return queue;
}

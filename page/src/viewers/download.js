// Saving a file to the user's computer: the whole content is fetched, handed to the engine through a
// link with a download name, and its object URL is released a minute later (or at sign-out, whichever
// comes first). Saving to disk is the engine's work; inside the desktop host, the host's.
import { driveApi } from '../drive.js';
import { onSessionChange } from '../session.js';
import { showToast } from '../toast.js';
import { DOWNLOAD_TYPE } from './content_type.js';

export const DOWNLOAD_URL_LIFETIME_MS = 60000;

// Object URL -> timer of the downloads whose URL is still alive.
let pending = new Map();
// The removal of the sign-out listener, registered with the first download.
let stopWatching = null;

function revoke(url) {
  clearTimeout(pending.get(url));
  pending.delete(url);
  URL.revokeObjectURL(url);
}

function saveBlob(blob, name) {
  stopWatching ??= onSessionChange((session) => {
    if (!session) revokeDownloads();
  });
  // The link never shows the file: it carries no type an engine could display as a document.
  const url = URL.createObjectURL(new Blob([blob], { type: DOWNLOAD_TYPE }));
  pending.set(
    url,
    setTimeout(() => revoke(url), DOWNLOAD_URL_LIFETIME_MS),
  );
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

// Never rejects: a failure becomes the error notice.
export async function downloadNode(node) {
  const name = String(node?.name ?? '');
  try {
    const blob = await driveApi.download(node.id);
    saveBlob(blob, name);
    showToast(`Downloading ${name}`);
  } catch (error) {
    showToast(`Download failed: ${error?.message ?? error}`, true);
  }
}

// Sign-out: nothing of the signed-out user's files stays reachable.
export function revokeDownloads() {
  for (const url of [...pending.keys()]) revoke(url);
}

export function resetDownloadsForTests() {
  revokeDownloads();
  stopWatching?.();
  stopWatching = null;
  pending = new Map();
}

// Actions on several drive nodes at once: to the Trash (with one Undo for all), back from it, moved into
// a folder, starred, downloaded. The requests go out a few at a time, so a selection of a hundred
// thousand items neither floods the service nor stalls the page; progress shows in the toast. Every
// node that fails is named once in the closing notice, and those that succeeded stay done.
import { driveApi } from '../drive.js';
import { showToast } from '../toast.js';
import { notifyDriveChanged } from '../drive_events.js';
import { restoreNode, toggleStar, trashNode } from '../file_actions.js';
import { downloadNode } from './viewer_link.js';
import { forgetMarked } from './cut_mark.js';

// How many requests of one batch are on their way at once.
export const BATCH_CONCURRENCY = 6;
// Progress notices come at most this often: each one rewrites the toast.
const PROGRESS_MS = 250;
// How many failed items the closing notice names; the rest are counted.
const NAMED_FAILURES = 5;

const quoted = (node) => `“${String(node.name ?? '')}”`;

// Runs `call(node)` for every node, BATCH_CONCURRENCY at a time; `progress(done)` hears how many have
// settled, at most every PROGRESS_MS. Resolves to the nodes that succeeded and the failures.
export async function runBatch(nodes, call, progress) {
  const done = [];
  const failed = [];
  let next = 0;
  let settled = 0;
  let told = 0;
  async function worker() {
    while (next < nodes.length) {
      const node = nodes[next];
      next += 1;
      try {
        await call(node);
        done.push(node);
      } catch (error) {
        failed.push({ node, message: String(error?.message ?? error) });
      }
      settled += 1;
      const now = performance.now();
      if (progress && now - told >= PROGRESS_MS && settled < nodes.length) {
        told = now;
        progress(settled);
      }
    }
  }
  await Promise.all(Array.from({ length: Math.min(BATCH_CONCURRENCY, nodes.length) }, worker));
  return { done, failed };
}

// The part of a closing notice that names what failed, or '' when nothing did.
export function failureText(failed) {
  if (!failed.length) return '';
  const named = failed.slice(0, NAMED_FAILURES).map((f) => `${quoted(f.node)} (${f.message})`);
  const more = failed.length - named.length;
  return ` Not done: ${named.join('; ')}${more > 0 ? `; and ${more} more` : ''}.`;
}

const itemsText = (n) => `${n} ${n === 1 ? 'item' : 'items'}`;

// A closing notice: what was done, then what failed.
const closing = (text, failed) => (failed.length ? `${text}.${failureText(failed)}` : text);

function afterChange(onChanged) {
  try {
    const result = onChanged?.();
    if (result && typeof result.then === 'function') result.then(undefined, () => {});
  } finally {
    notifyDriveChanged();
  }
}

// Runs `call` over `nodes` with progress in the toast (`verb` says what is happening), then reloads.
async function batch(nodes, call, verb, onChanged) {
  const total = nodes.length;
  showToast(`${verb} ${itemsText(total)}…`);
  const outcome = await runBatch(nodes, call, (settled) =>
    showToast(`${verb} ${settled} of ${total} items…`),
  );
  if (outcome.done.length) afterChange(onChanged);
  return outcome;
}

async function restoreAll(nodes, onChanged) {
  const { done, failed } = await batch(nodes, (n) => driveApi.restore(n.id), 'Restoring', onChanged);
  const again = failed.length
    ? {
        label: 'Undo',
        run: () =>
          restoreAll(
            failed.map((f) => f.node),
            onChanged,
          ),
      }
    : undefined;
  showToast(closing(`Restored ${itemsText(done.length)}`, failed), failed.length > 0, again);
}

// Moves `nodes` to the Trash; one node goes as the single-item action does, with its notice.
export async function trashNodes(nodes, onChanged) {
  if (nodes.length === 1) {
    if (await trashNode(nodes[0], onChanged)) forgetMarked([nodes[0].id]);
    return;
  }
  const { done, failed } = await batch(nodes, (n) => driveApi.trash(n.id), 'Moving to Trash', onChanged);
  forgetMarked(done.map((n) => n.id));
  const moved =
    done.length === 1 ? `Moved ${quoted(done[0])} to Trash` : `Moved ${itemsText(done.length)} to Trash`;
  const undo = done.length ? { label: 'Undo', run: () => restoreAll(done, onChanged) } : undefined;
  showToast(closing(moved, failed), failed.length > 0, undo);
}

// Puts `nodes` back from the Trash.
export async function restoreNodes(nodes, onChanged) {
  if (nodes.length === 1) return restoreNode(nodes[0], onChanged);
  const { done, failed } = await batch(nodes, (n) => driveApi.restore(n.id), 'Putting back', onChanged);
  showToast(closing(`Restored ${itemsText(done.length)}`, failed), failed.length > 0);
}

// Why `nodes` cannot go into folder `targetId`, whose ancestors (top first) are `targetPath`, or null:
// a folder cannot go into itself or into a folder inside it.
export function refusedMove(nodes, targetId, targetPath = []) {
  const target = targetId == null ? null : String(targetId);
  const above = new Set(targetPath.map(String));
  for (const node of nodes) {
    if (node.kind !== 'folder') continue;
    const id = String(node.id);
    if (id === target) return `${quoted(node)} can't be moved into itself.`;
    if (above.has(id)) return `${quoted(node)} can't be moved into a folder inside it.`;
  }
  return null;
}

// Moves `nodes` into folder `targetId` (null for the root), named `targetName` in the notice.
// options.targetPath: the ids of the target's ancestors, where known.
export async function moveNodes(nodes, targetId, targetName, onChanged, { targetPath = [] } = {}) {
  const refusal = refusedMove(nodes, targetId, targetPath);
  if (refusal) {
    showToast(refusal, true);
    return false;
  }
  const verb = `Moving to ${targetName}:`;
  const { done, failed } = await batch(nodes, (n) => driveApi.move(n.id, targetId ?? null), verb, onChanged);
  forgetMarked(done.map((n) => n.id));
  // One node is reported as the single move is: "Moved to {target}", or the failure's message alone.
  let text;
  if (nodes.length === 1) text = done.length ? `Moved to ${targetName}` : failed[0].message;
  else if (done.length === 1) text = closing(`Moved ${quoted(done[0])} to ${targetName}`, failed);
  else text = closing(`Moved ${itemsText(done.length)} to ${targetName}`, failed);
  showToast(text, failed.length > 0);
  return done.length > 0;
}

// Stars every node, or takes the star from every node when all of them have one.
export async function starNodes(nodes, onChanged) {
  if (nodes.length === 1) return toggleStar(nodes[0], onChanged);
  const starred = !nodes.every((n) => n.starred);
  const { done, failed } = await runBatch(nodes, (n) => driveApi.star(n.id, starred));
  for (const node of done) node.starred = starred;
  if (done.length) onChanged?.();
  const text = starred
    ? `Added ${itemsText(done.length)} to Starred`
    : `Removed ${itemsText(done.length)} from Starred`;
  showToast(closing(text, failed), failed.length > 0);
}

// Saves every file of `nodes`, one after another.
export async function downloadNodes(nodes) {
  for (const node of nodes) if (node.kind !== 'folder') await downloadNode(node);
}

// The File Info card, and the same card for a file too large to open in a viewer. Neither needs the
// file's content, so both work without the network.
import { raw, setMarkup } from '../html.js';
import { fileIcon } from '../icons.js';
import { classifyNode, formatSize } from '../filekinds.js';

export const NO_VIEWER_TEXT =
  "There's no built-in viewer for this type yet. Download it to open it on your computer.";
export const TOO_LARGE_TEXT = 'This file is too large to show here. Download it to open it on your computer.';

// Content is fetched whole into the web process's memory, and the host's whole desktop lives in that
// process: a file above this size gets the info card and a Download button instead of a viewer.
export const VIEWER_LIMIT_BYTES = 256 * 1024 * 1024;

export function isTooLarge(size) {
  return Number(size) > VIEWER_LIMIT_BYTES;
}

function textElement(tag, text, className) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  el.textContent = text;
  return el;
}

function card(node, sentence, withDownload) {
  const launch = document.createElement('div');
  launch.className = 'launch';
  // The picture is markup made by the icon module from its own tables.
  setMarkup(launch, raw(fileIcon(classifyNode(node), 96)));
  launch.append(
    textElement('h3', node.name ?? ''),
    textElement('p', `${node.mime || 'File'} · ${formatSize(node.size)}`),
    textElement('p', sentence, 'fine'),
  );
  if (withDownload) {
    const button = textElement('button', 'Download', 'btn pri vw-dl2');
    button.type = 'button';
    launch.append(button);
  }
  return launch;
}

export function showInfo(ctx) {
  ctx.show(card(ctx.node, NO_VIEWER_TEXT, false));
}

// `download` is the caller's way to save the file; the card's button calls it.
export function showTooLarge(ctx, download) {
  ctx.show(card(ctx.node, TOO_LARGE_TEXT, true));
  ctx.area.querySelector('.vw-dl2')?.addEventListener('click', () => download(ctx.node), {
    signal: ctx.signal,
  });
}

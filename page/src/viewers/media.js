// The picture viewer and the media player: the content goes to an img, audio or video element through
// an object URL that lives as long as the load (revoked on close, reload and sign-out).
import { classifyNode } from '../filekinds.js';
import { viewerType } from './content_type.js';

export function showPreview(ctx) {
  const img = document.createElement('img');
  img.className = 'vw-img';
  img.alt = ctx.node.name ?? '';
  // Dropping a dragged picture back onto the web view would navigate the whole page to its URL.
  img.draggable = false;
  img.src = ctx.objectUrl(ctx.blob, viewerType(ctx.node, ctx.blob.type, ['image']));
  ctx.show(img);
}

export function showMedia(ctx) {
  const audio = classifyNode(ctx.node) === 'audio';
  const el = document.createElement(audio ? 'audio' : 'video');
  el.className = 'vw-media';
  el.controls = true;
  el.autoplay = true;
  el.setAttribute('playsinline', '');
  el.setAttribute('aria-label', ctx.node.name ?? '');
  el.src = ctx.objectUrl(
    ctx.blob,
    viewerType(ctx.node, ctx.blob.type, audio ? ['audio'] : ['video', 'audio']),
  );
  // A player left running after its window went away would keep playing sound without a window.
  ctx.onCleanup(() => {
    el.pause();
    el.removeAttribute('src');
    el.load();
  });
  ctx.show(el);
}

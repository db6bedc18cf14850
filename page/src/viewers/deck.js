// The Document Viewer's entry for pptx slide decks: JSZip reads the package, and the slide renderer,
// a chunk of its own, draws it into the emptied area.

export async function showDeck(ctx) {
  const { default: JSZip } = await import('jszip');
  const zip = await JSZip.loadAsync(ctx.blob);
  if (!ctx.isCurrent()) return;
  ctx.show();
  const { renderPptx } = await import('../slides.js');
  if (!ctx.isCurrent()) return;
  await renderPptx(zip, ctx.area, { signal: ctx.signal });
}

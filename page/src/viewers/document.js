// The Document Viewer: Word documents, workbooks and slide decks, chosen by the file's extension. Each
// renderer takes the load context (see load_context.js) with the fetched content in ctx.blob, draws
// into ctx.area through ctx.show / ctx.setMarkup, checks ctx.isCurrent() after every wait, and hands
// what must be released (object URLs, library documents, workers) to ctx.onCleanup.
import { fileExtension } from '../filekinds.js';
import { showWord } from './word.js';
import { showWorkbook } from './workbook.js';
import { showDeck } from './deck.js';

export const CANNOT_SHOW_TEXT = "This file can't be shown here.";

const renderers = new Map([
  ['docx', showWord],
  ['xlsx', showWorkbook],
  ['xls', showWorkbook],
  ['csv', showWorkbook],
  ['ods', showWorkbook],
  ['pptx', showDeck],
]);

export async function showDocument(ctx) {
  const render = renderers.get(fileExtension(ctx.node.name));
  if (!render) {
    ctx.showNote(CANNOT_SHOW_TEXT);
    return;
  }
  await render(ctx);
}

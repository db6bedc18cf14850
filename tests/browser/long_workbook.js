// A long workbook for the viewer tests, built with SheetJS: a ledger of `rows` rows with a merged
// cell across the end of the first piece the viewer draws, links near its end (a web one and a
// script one) and a short second sheet. Also gives SheetJS's markup of the whole ledger, which the
// drawn sheet must match in the end.
import * as XLSX from 'xlsx';

export const longWorkbookType = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

export function longWorkbook(rows = 3000) {
  const lines = [['Line', 'Account', 'Amount']];
  for (let i = 1; i < rows; i += 1) lines.push([`line ${i}`, `ACC-${i % 97}`, i * 3]);
  const ledger = XLSX.utils.aoa_to_sheet(lines);
  ledger['!merges'] = [XLSX.utils.decode_range('B50:B80')];
  ledger[`A${rows - 5}`].l = { Target: 'https://example.com/late' };
  ledger[`A${rows - 4}`].l = { Target: "javascript:window.__vlCanary='late'" };
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, ledger, 'Ledger');
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['notes'], ['the end']]), 'Notes');
  return {
    bytes: new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx' })),
    ledgerHtml: XLSX.utils.sheet_to_html(ledger, { editable: false }),
  };
}

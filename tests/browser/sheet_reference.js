// The one table SheetJS writes for a whole sheet, made safe to show as the viewer once showed every
// sheet: sanitised with DOMPurify down to table and inline text elements, spans and web links. The
// long-sheet tests draw it in place of the viewer's tables and compare: the viewer must hold the same
// cells and look the same.
import createDOMPurify from 'dompurify';
import { linkKind } from '../../page/src/viewers/document_links.js';

const tags = ['table', 'thead', 'tbody', 'tfoot', 'tr', 'td', 'th', 'caption', 'colgroup', 'col'];
const inline = ['a', 'span', 'br', 'b', 'i', 'u', 's', 'sub', 'sup', 'strong', 'em'];

let purifier = null;

export function referenceSheet(markup) {
  if (!purifier) {
    purifier = createDOMPurify(window);
    purifier.addHook('afterSanitizeAttributes', (node) => {
      if (node.hasAttribute?.('href') && linkKind(node.getAttribute('href'), { webOnly: true }) === null) {
        node.removeAttribute('href');
      }
    });
  }
  return purifier.sanitize(markup, {
    ALLOWED_TAGS: [...tags, ...inline],
    ALLOWED_ATTR: ['colspan', 'rowspan', 'href'],
    ALLOW_DATA_ATTR: false,
    RETURN_DOM_FRAGMENT: true,
  });
}

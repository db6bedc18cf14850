// The style text of a Word document, made by the engine's own CSS parser.
//
// docx-preview writes a document's style values into <style> text as they stand: a font name holding a
// quote, a closing brace or a line break ends the rule it stands in and starts rules of its own, so a
// document could hide its own text. The library builds that text in a few methods of its renderer,
// which calls the element factory as a method of itself; guardStyleText replaces those methods on that
// renderer. Every rule is then made through a CSSStyleSheet: its selector must parse as one rule, each
// value is set on its own with setProperty (a value that is not valid for its property is dropped, and
// none can reach another declaration or rule), and the engine writes the text back. Font names become
// CSS strings, so that a name with a quote still names its font.

// A text as a CSS string: quotes and backslashes escaped, line breaks and other control characters as
// hexadecimal escapes.
export function cssString(text) {
  let escaped = '';
  for (const c of String(text)) {
    const code = c.codePointAt(0);
    if (c === '\\' || c === '"') escaped += `\\${c}`;
    else if (code < 0x20 || code === 0x7f) escaped += `\\${code.toString(16)} `;
    else escaped += c;
  }
  return `"${escaped}"`;
}

// The library encloses a name in single quotes when it holds white space (and does not begin or end
// with a quote already); the name is what stands inside.
function fontName(part) {
  const text = String(part).trim();
  const quote = text[0];
  if (text.length >= 2 && (quote === "'" || quote === '"') && text.at(-1) === quote) return text.slice(1, -1);
  return text;
}

// A theme font the document's own theme names, as the library refers to it.
const themeFont = /^var\(--docx-[A-Za-z0-9_-]+-font\)$/;

// The library joins a style's font names with ", ". Each becomes a CSS string; a reference to a theme
// font stays as it is.
export function fontFamilyValue(value) {
  return String(value)
    .split(', ')
    .map((part) => (themeFont.test(part.trim()) ? part.trim() : fontName(part)))
    .filter((name) => name !== '')
    .map((name) => (themeFont.test(name) ? name : cssString(name)))
    .join(', ');
}

function declarationValue(name, value) {
  if (name === 'font-family') return fontFamilyValue(value);
  // The theme's fonts are names too, used where a style says var(--docx-…-font).
  if (/^--docx-.*-font$/.test(name)) return cssString(fontName(value));
  return String(value);
}

// A picture or font the library read from the package, as a data or object URL it made itself.
const resourceUrl = /^(data:[\w.+/-]*;base64,[A-Za-z0-9+/=]*|blob:[\w:/.%-]+)$/;

function fontFaceText(values) {
  const family = fontName(values['font-family'] ?? '');
  const source = /^url\((.*)\)$/s.exec(String(values.src ?? ''))?.[1] ?? '';
  if (!family || !resourceUrl.test(source)) return '';
  const weight = values['font-weight'] === 'bold' ? ' font-weight: bold;' : '';
  const style = values['font-style'] === 'italic' ? ' font-style: italic;' : '';
  return `@font-face { font-family: ${cssString(family)}; src: url(${cssString(source)});${weight}${style} }\r\n`;
}

// One rule of style text, or nothing when its selector is not one rule's. `cssText` is a declaration
// list the library adds after the values (the style attribute of a picture bullet).
export function ruleText(selectors, values = {}, cssText = null) {
  if (selectors === '@font-face') return fontFaceText(values);
  const sheet = new CSSStyleSheet();
  try {
    sheet.insertRule(`${selectors} {}`);
  } catch {
    return '';
  }
  const rule = sheet.cssRules[0];
  if (!rule?.style || !rule.selectorText) return '';
  for (const [name, value] of Object.entries(values ?? {})) {
    if (name.startsWith('$') || value === null || value === undefined) continue;
    rule.style.setProperty(name, declarationValue(name, value));
  }
  if (cssText) {
    // A declaration list is parsed as one: it can hold declarations, never another rule.
    const extra = new CSSStyleSheet();
    extra.insertRule('x {}');
    const declarations = extra.cssRules[0].style;
    declarations.cssText = String(cssText);
    for (const name of declarations) {
      rule.style.setProperty(
        name,
        declarations.getPropertyValue(name),
        declarations.getPropertyPriority(name),
      );
    }
  }
  return `${rule.cssText}\r\n`;
}

// The text of a numbering level ("%1." and the like) as the value of `content`: the literal parts as
// CSS strings, each "%n" as the counter of level n.
function levelContent(renderer, text, suffix, id, format) {
  const parts = String(text ?? '')
    .split(/(%\d*)/)
    .map((piece, i) => {
      if (i % 2 === 0) return piece ? cssString(piece) : '';
      const level = parseInt(piece.slice(1), 10) - 1;
      return `counter(${renderer.numberingCounter(id, level)}, ${format})`;
    })
    .filter(Boolean);
  const after = { tab: '\t', space: '\u00a0' }[suffix];
  if (after) parts.push(cssString(after));
  return parts.length ? parts.join(' ') : '""';
}

const guarded = new WeakSet();

// Makes the renderer write its style text through ruleText. Besides its rules, the library writes one
// line of its own for a picture bullet, from the bullet's relationship id and the picture's URL: a
// bullet whose id is no plain name is drawn as a plain list item, and a picture that is not a data URL
// of the library's own making is not used.
export function guardStyleText(renderer) {
  if (!renderer || guarded.has(renderer) || typeof renderer.styleToString !== 'function') return;
  guarded.add(renderer);
  renderer.styleToString = (selectors, values, cssText) => ruleText(selectors, values, cssText);
  renderer.levelTextToContent = (text, suffix, id, format) =>
    levelContent(renderer, text, suffix, id, format);
  const renderNumbering = renderer.renderNumbering;
  renderer.renderNumbering = function (numberings) {
    const plain = (numberings ?? []).map((num) =>
      num?.bullet && !/^[A-Za-z0-9_-]+$/.test(String(num.bullet.src ?? '')) ? { ...num, bullet: null } : num,
    );
    return renderNumbering.call(this, plain);
  };
  const document = renderer.document;
  if (typeof document?.loadNumberingImage === 'function') {
    const load = document.loadNumberingImage.bind(document);
    document.loadNumberingImage = async (id) => {
      const url = await load(id);
      if (!resourceUrl.test(String(url))) throw new Error('not a picture of the document');
      return url;
    };
  }
}

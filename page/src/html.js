// Markup that escapes by default. Every outside value goes into markup through escapeHtml; the `html`
// tag escapes each interpolated value unless it was wrapped with raw() (icons and catalogue markup only).

const replacements = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(value) {
  return String(value ?? '').replace(/[&<>"']/g, (c) => replacements[c]);
}

class RawMarkup {
  constructor(markup) {
    this.markup = String(markup);
  }
  toString() {
    return this.markup;
  }
}

// Marks markup that is meant as markup; only trusted, locally built text may pass through here.
export function raw(markup) {
  return new RawMarkup(markup);
}

function render(value) {
  if (value instanceof RawMarkup) return value.markup;
  if (Array.isArray(value)) return value.map(render).join('');
  return escapeHtml(value);
}

// html`<p title="${name}">${text}</p>` returns a RawMarkup whose interpolations are escaped.
export function html(strings, ...values) {
  let out = strings[0];
  values.forEach((value, i) => {
    out += render(value) + strings[i + 1];
  });
  return new RawMarkup(out);
}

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

function requireMarkup(value) {
  if (!(value instanceof RawMarkup)) {
    throw new TypeError('markup must come from the html tag (or raw()), never from a plain string');
  }
  return value.markup;
}

// The one way markup reaches the DOM: an element's content becomes the `html` tag's value. A plain
// string is refused, so text that was never escaped cannot be set as markup by accident.
export function setMarkup(el, value) {
  const markup = requireMarkup(value);
  // eslint-disable-next-line no-unsanitized/property -- the value was built by the html tag, which escaped every outside text in it.
  el.innerHTML = markup;
}

// Like setMarkup, but places the markup at `position` (as insertAdjacentHTML does) and keeps what the
// element holds.
export function insertMarkup(el, position, value) {
  const markup = requireMarkup(value);
  // eslint-disable-next-line no-unsanitized/method -- the value was built by the html tag, which escaped every outside text in it.
  el.insertAdjacentHTML(position, markup);
}

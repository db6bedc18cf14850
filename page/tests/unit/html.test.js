import { describe, expect, it } from 'vitest';
import { escapeHtml, html, insertMarkup, raw, setMarkup } from '../../src/html.js';
import { escapeHtml as fromSession } from '../../src/session.js';

describe('escapeHtml', () => {
  it.each([
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [false, 'false'],
    ['&amp;', '&amp;amp;'],
    [`<a href="x">'t'</a>`, '&lt;a href=&quot;x&quot;&gt;&#39;t&#39;&lt;/a&gt;'],
  ])('%j becomes %j', (value, expected) => {
    expect(escapeHtml(value)).toBe(expected);
  });

  it.each([
    [`Tom & "Jerry's" <show>`],
    [`&quot; already escaped &amp; '`],
    [`"><img src=x onerror=alert(1)>`],
  ])('reads back as itself inside a double-quoted attribute: %s', (name) => {
    const holder = document.createElement('div');
    setMarkup(holder, raw(`<span title="${escapeHtml(name)}">${escapeHtml(name)}</span>`));
    const span = holder.firstElementChild;
    expect(holder.children.length).toBe(1);
    expect(span.getAttribute('title')).toBe(name);
    expect(span.textContent).toBe(name);
    expect(span.children.length).toBe(0);
  });

  it('is the same function through the session store', () => {
    expect(fromSession).toBe(escapeHtml);
  });
});

describe('html tag', () => {
  it('escapes values unless they are raw, and flattens arrays', () => {
    const out = html`<p title="${'a"b'}">${'<i>'}${raw('<b>ok</b>')}${['<', raw('<br>')]}</p>`;
    expect(String(out)).toBe('<p title="a&quot;b">&lt;i&gt;<b>ok</b>&lt;<br></p>');
  });
});

describe('setMarkup and insertMarkup', () => {
  it("set the html tag's value, with every interpolated text escaped", () => {
    const holder = document.createElement('div');
    setMarkup(holder, html`<p title="${'"x"'}">${'<b>a</b>'}</p>`);
    insertMarkup(holder.firstElementChild, 'beforebegin', html`<i>${'<u>'}</i>`);
    expect(holder.innerHTML).toBe('<i>&lt;u&gt;</i><p title="&quot;x&quot;">&lt;b&gt;a&lt;/b&gt;</p>');
  });

  it.each([
    ['a plain string', '<img src=x>'],
    ['a String object', new String('<img src=x>')],
    ['a number', 5],
    ['null', null],
    ['an object that looks like markup', { markup: '<img src=x>', toString: () => '<img src=x>' }],
  ])('refuse %s and leave the element as it was', (_name, value) => {
    const holder = document.createElement('div');
    holder.textContent = 'before';
    expect(() => setMarkup(holder, value)).toThrow(TypeError);
    expect(() => insertMarkup(holder, 'beforeend', value)).toThrow(TypeError);
    expect(holder.innerHTML).toBe('before');
  });
});

import { describe, expect, it } from 'vitest';
import { frameFactory, framePolicy } from '../../src/viewers/word.js';

const h = () => frameFactory(document);

describe('the frame element factory', () => {
  it('builds elements, text, comments and fragments as the library asks', () => {
    const el = h()({
      tagName: 'p',
      className: 'docx-p',
      style: { color: 'red' },
      id: 'para',
      children: [
        'Hello ',
        { tagName: 'b', children: ['world'] },
        { tagName: '#comment', children: ['note'] },
      ],
    });
    expect(el.outerHTML).toBe(
      '<p class="docx-p" style="color: red;" id="para">Hello <b>world</b><!--note--></p>',
    );
    const fragment = h()({ tagName: '#fragment', children: ['a', { tagName: 'i', children: ['b'] }] });
    expect(fragment.childNodes).toHaveLength(2);
  });

  it.each([
    ['a web address', 'https://example.com/x', 'https://example.com/x'],
    ['a mail address', 'mailto:a@example.com', 'mailto:a@example.com'],
    ['an in-document place', '#_Toc1', '#_Toc1'],
    ['a script address', 'javascript:window.__vlCanary=1', null],
    ['a data document', 'data:text/html,<script>x</script>', null],
    ['a file', 'file:///etc/passwd', null],
    ['an empty target', '', null],
  ])('keeps a link to %s only when it is allowed', (_, href, kept) => {
    const a = h()({ tagName: 'a', href, children: ['link'] });
    expect(a.getAttribute('href')).toBe(kept);
    expect(a.textContent).toBe('link');
  });

  it.each([
    ['an event handler property', { tagName: 'span', onclick: 'window.__vlCanary=1' }, 'onclick'],
    [
      'an event handler in upper case',
      { tagName: 'span', ONMOUSEOVER: 'window.__vlCanary=1' },
      'onmouseover',
    ],
    ['a frame document', { tagName: 'div', srcdoc: '<script>1</script>' }, 'srcdoc'],
    ['a web image source', { tagName: 'img', src: 'http://127.0.0.1:8787/__canary/img' }, 'src'],
  ])('drops %s', (_, elem, attribute) => {
    const el = h()(elem);
    expect(el.hasAttribute(attribute)).toBe(false);
    expect(el.onclick ?? null).toBe(null);
  });

  it('keeps data and object URLs as image sources', () => {
    expect(h()({ tagName: 'img', src: 'data:image/png;base64,AAAA' }).getAttribute('src')).toBe(
      'data:image/png;base64,AAAA',
    );
    expect(h()({ tagName: 'img', src: 'blob:http://x/1' }).getAttribute('src')).toBe('blob:http://x/1');
  });

  it.each([
    ['script'],
    ['iframe'],
    ['object'],
    ['embed'],
    ['link'],
    ['meta'],
    ['base'],
    ['form'],
    ['SCRIPT'],
  ])('makes no %s element', (tagName) => {
    const el = h()({ tagName, children: ['x'], src: 'data:,x' });
    expect(el.nodeType).toBe(Node.COMMENT_NODE);
  });

  it('makes its nodes in the document it was given', () => {
    const other = document.implementation.createHTMLDocument('frame');
    const el = frameFactory(other)({ tagName: 'div', children: ['x'] });
    expect(el.ownerDocument).toBe(other);
    expect(el.firstChild.ownerDocument).toBe(other);
  });
});

describe('the frame policy', () => {
  it('allows no network and only data and object URLs for pictures and fonts', () => {
    const directives = Object.fromEntries(
      framePolicy.split(';').map((d) => {
        const [name, ...values] = d.trim().split(/\s+/);
        return [name, values];
      }),
    );
    expect(directives['default-src']).toEqual(["'none'"]);
    expect(directives['img-src']).toEqual(['data:', 'blob:']);
    expect(directives['font-src']).toEqual(['data:', 'blob:']);
    expect(directives['style-src']).toEqual(["'unsafe-inline'"]);
    expect(directives['script-src']).toBeUndefined();
  });
});

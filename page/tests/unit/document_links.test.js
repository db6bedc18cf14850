import { afterEach, describe, expect, it, vi } from 'vitest';
import { linkKind, routeLinks } from '../../src/viewers/document_links.js';
import { raw, setMarkup } from '../../src/html.js';

describe('linkKind', () => {
  it.each([
    ['https://example.com/a', 'external', 'external'],
    ['http://example.com/a', 'external', 'external'],
    ['  https://example.com/padded  ', 'external', 'external'],
    ['mailto:someone@example.com', 'external', null],
    ['#section-2', 'anchor', null],
    ['javascript:alert(1)', null, null],
    ['JavaScript:alert(1)', null, null],
    [' javascript:alert(1)', null, null],
    ['vbscript:x', null, null],
    ['data:text/html,<script>1</script>', null, null],
    ['file:///etc/passwd', null, null],
    ['velmoradesktop://auth-callback?code=x', null, null],
    ['tel:123', null, null],
    ['relative/path.html', null, null],
    ['', null, null],
    [null, null, null],
  ])('%s is %s (web only: %s)', (href, kind, webOnlyKind) => {
    expect(linkKind(href)).toBe(kind);
    expect(linkKind(href, { webOnly: true })).toBe(webOnlyKind);
  });
});

describe('routeLinks', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = '';
  });

  function setUp(markup, options) {
    const root = document.createElement('div');
    setMarkup(root, raw(markup));
    document.body.append(root);
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    routeLinks(root, options);
    return { root, open };
  }

  function click(el) {
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    el.dispatchEvent(event);
    return event;
  }

  it.each([
    ['https://example.com/', {}, [['https://example.com/', '_blank', 'noopener,noreferrer']]],
    ['mailto:a@example.com', {}, [['mailto:a@example.com', '_blank', 'noopener,noreferrer']]],
    ['mailto:a@example.com', { webOnly: true }, []],
    ['javascript:void(0)', {}, []],
    ['#place', {}, []],
  ])('a click on %s never navigates and opens %j', (href, options, calls) => {
    const { root, open } = setUp(`<a href="${href}"><b>go</b></a><span id="place">here</span>`, options);
    const event = click(root.querySelector('b'));
    expect(event.defaultPrevented).toBe(true);
    expect(open.mock.calls).toEqual(calls);
  });

  it('scrolls to the place an in-document link names', () => {
    const { root } = setUp('<a href="#place">go</a><span id="place">here</span>');
    const target = root.querySelector('#place');
    target.scrollIntoView = vi.fn();
    click(root.querySelector('a'));
    expect(target.scrollIntoView).toHaveBeenCalled();
  });

  it('stops routing when its signal aborts', () => {
    const controller = new AbortController();
    const { root, open } = setUp('<a href="https://example.com/">go</a>', { signal: controller.signal });
    controller.abort();
    const event = click(root.querySelector('a'));
    expect(event.defaultPrevented).toBe(false);
    expect(open).not.toHaveBeenCalled();
  });
});

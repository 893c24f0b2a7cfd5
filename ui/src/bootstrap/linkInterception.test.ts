import { describe, expect, it, vi } from 'vitest';
import { interceptExternalLinks } from './linkInterception';

describe('external link interception', () => {
  const opened = vi.fn();
  interceptExternalLinks(document, opened);

  it.each([
    { href: 'https://example.org/a', target: '_blank', click: {}, opens: 'https://example.org/a' },
    { href: 'http://example.org/', target: '', click: { ctrlKey: true }, opens: 'http://example.org/' },
    { href: 'mailto:a@example.org', target: '', click: { shiftKey: true }, opens: 'mailto:a@example.org' },
    { href: 'https://example.org/', target: '', click: {}, opens: null },
    { href: 'https://example.org/', target: '_blank', click: { metaKey: true }, opens: null },
    { href: 'https://example.org/', target: '_blank', click: { altKey: true }, opens: null },
    { href: 'https://example.org/', target: '_blank', click: { button: 1 }, opens: null },
    { href: 'file:///etc/passwd', target: '_blank', click: {}, opens: null },
  ])('$href target=$target $click opens $opens', ({ href, target, click, opens }) => {
    opened.mockClear();
    const anchor = document.createElement('a');
    anchor.href = href;
    anchor.target = target;
    const inner = document.createElement('span');
    anchor.appendChild(inner);
    document.body.appendChild(anchor);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, ...click });
    inner.dispatchEvent(event);
    anchor.remove();
    expect(opened.mock.calls).toEqual(opens ? [[opens]] : []);
    expect(event.defaultPrevented).toBe(opens !== null);
  });

  it('leaves a click the page already handled', () => {
    opened.mockClear();
    const anchor = document.createElement('a');
    anchor.href = 'https://example.org/';
    anchor.target = '_blank';
    anchor.addEventListener('click', (event) => event.preventDefault());
    document.body.appendChild(anchor);
    anchor.click();
    anchor.remove();
    expect(opened).not.toHaveBeenCalled();
  });
});

const EXTERNAL_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

/**
 * Opens external links with the system's handler: a primary-button click, not already handled,
 * without Alt or Meta, on an anchor whose target is "_blank" or with Ctrl or Shift held, to a
 * web, mail or phone address.
 */
export function interceptExternalLinks(document: Document, openUrl: (url: string) => void): void {
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target;
    const anchor = target instanceof Element ? target.closest<HTMLAnchorElement>('a[href]') : null;
    if (!anchor) return;
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url: URL;
    try {
      url = new URL(anchor.href, document.location.href);
    } catch {
      return;
    }
    if (!EXTERNAL_SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    openUrl(url.href);
  });
}

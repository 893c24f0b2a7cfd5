// The feature's face: what other features and the composition root may use of it.
export { BROWSER_DEFAULT_FALLBACK, PLUGIN_MARKETPLACE_URL, readBrowserDefaultUrl, writeBrowserDefaultUrl } from './browserSettings';

export const browserPaneBody = () => import('./BrowserPane');

import { useState } from 'react';
import { openUrl } from '../../lib/ipc';
import { BrowserAddressBar } from './BrowserAddressBar';
import { blockedHost } from './browserAddress';
import type { ModeProps } from './browserModeProps';
import { useFramedPage } from './useFramedPage';

const FRAME_PERMISSIONS = 'clipboard-write; fullscreen; autoplay';

function openInSystemBrowser(url: string): void {
  openUrl(url).catch(() => {});
}

/** The page in an inline frame: in a shell without child views, or in a plain browser (no shell). */
export function FramedBrowser({ currentUrl, otherPaneDragged, address, inShell }: ModeProps & { inShell: boolean }) {
  const [reloadKey, setReloadKey] = useState(0);
  const { embedSrc, blocked, isLoading, loaded } = useFramedPage(currentUrl, reloadKey, inShell);
  const reload = () => setReloadKey((key) => key + 1);
  const buttons = inShell ? (
    <>
      <button type="button" className="browser-panel__button" title="Reload" aria-label="Reload" onClick={reload}>
        ↻
      </button>
      <button
        type="button"
        className="browser-panel__button"
        title="Open in system browser"
        aria-label="Open in system browser"
        onClick={() => openInSystemBrowser(currentUrl)}
      >
        ↗
      </button>
    </>
  ) : null;
  return (
    <div className="browser-panel">
      <BrowserAddressBar {...address} buttons={buttons} isLoading={isLoading} />
      <div className="browser-panel__viewport">
        {blocked ? (
          <div className="browser-panel__blocked">
            <h3>This site can't be embedded</h3>
            <p>
              {blockedHost(currentUrl)} blocks display inside other apps (X-Frame-Options / CSP). Open it in your system browser to view
              it.
            </p>
            <button type="button" className="browser-panel__open" onClick={() => openInSystemBrowser(currentUrl)}>
              Open in browser
            </button>
          </div>
        ) : (
          embedSrc && (
            <iframe
              key={reloadKey}
              className="browser-panel__frame"
              title="Integrated browser"
              src={embedSrc}
              referrerPolicy="no-referrer"
              allow={FRAME_PERMISSIONS}
              style={otherPaneDragged ? { pointerEvents: 'none' } : undefined}
              onLoad={loaded}
            />
          )
        )}
      </div>
    </div>
  );
}

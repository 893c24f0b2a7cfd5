import { useRef } from 'react';
import { BrowserAddressBar } from './BrowserAddressBar';
import type { ModeProps } from './browserModeProps';
import { useNativeView, type NativeView } from './useNativeView';

function NativeButtons({ view }: { view: NativeView }) {
  const third = view.isLoading ? 'Stop' : 'Reload';
  return (
    <>
      <button type="button" className="browser-panel__button" title="Back" aria-label="Back" disabled={!view.hasNavigated} onClick={view.back}>
        ←
      </button>
      <button type="button" className="browser-panel__button" title="Forward" aria-label="Forward" onClick={view.forward}>
        →
      </button>
      <button type="button" className="browser-panel__button" title={third} aria-label={third} onClick={view.reloadOrStop}>
        {view.isLoading ? '×' : '↻'}
      </button>
    </>
  );
}

/** The page in a child web view of the shell, held over the viewport. */
export function NativeBrowser({ paneId, currentUrl, otherPaneDragged, settle, address }: ModeProps) {
  const viewport = useRef<HTMLDivElement>(null);
  const view = useNativeView(paneId, viewport, currentUrl, settle);
  return (
    <div className="browser-panel">
      <BrowserAddressBar {...address} buttons={<NativeButtons view={view} />} isLoading={view.isLoading} />
      <div className="browser-panel__viewport" ref={viewport}>
        {otherPaneDragged && <div className="browser-panel__drag-shield" />}
      </div>
    </div>
  );
}

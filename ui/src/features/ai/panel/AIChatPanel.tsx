import { useRef, type PointerEvent } from 'react';
import { readStoredPanelWidth, writePanelWidth } from '../../../lib/aiPanelWidth';
import { useAppStore } from '../../../store/useAppStore';
import { openBrowserTab } from '../../home';
import { sendMessage } from '../send/sendMessage';
import type { SendParams } from '../send/sendTypes';
import { Composer } from './Composer';
import { HistoryPanel } from './HistoryPanel';
import { MessageList, messageListProps } from './MessageList';
import { ModelPicker } from './ModelPicker';
import { PanelHeader } from './PanelHeader';
import { usePanelController, type PanelDeps } from './usePanelController';
import './ai-chat-panel.css';

/** The 8-pixel strip on the left edge: moving left widens the panel. */
function ResizeHandle() {
  const start = useRef<{ x: number; width: number } | null>(null);
  const down = (event: PointerEvent<HTMLDivElement>) => {
    start.current = { x: event.clientX, width: readStoredPanelWidth() };
    event.currentTarget.setPointerCapture(event.pointerId);
    document.body.classList.add('is-resizing-columns');
  };
  const move = (event: PointerEvent<HTMLDivElement>) => {
    if (start.current) writePanelWidth(start.current.width + (start.current.x - event.clientX));
  };
  const up = () => {
    start.current = null;
    document.body.classList.remove('is-resizing-columns');
  };
  return <div className="ai-panel__resize" onPointerDown={down} onPointerMove={move} onPointerUp={up} onPointerCancel={up} aria-hidden="true" />;
}

export function AIChatPanelView(deps: PanelDeps) {
  const panel = usePanelController(deps);
  const keyed = panel.available !== null && panel.available.length > 0;
  return (
    <section className="ai-chat-panel" aria-label="Assistant">
      <ResizeHandle />
      <PanelHeader panel={panel} />
      {panel.historyOpen && <HistoryPanel conversations={panel.conversations} onOpen={panel.openConversation} onDelete={panel.deleteConversation} onClose={() => panel.setHistoryOpen(false)} />}
      {panel.modelPickerOpen && panel.selection && panel.available && (
        <ModelPicker providers={panel.providers} available={panel.available} current={panel.selection} onApply={panel.applyModel} onClose={() => panel.setModelPickerOpen(false)} />
      )}
      <MessageList {...messageListProps(panel)} />
      {panel.error && (
        <div className="ai-error" role="alert">
          {panel.error}
          {!panel.loading && panel.messages.some((message) => message.kind === 'user') && (
            <button type="button" onClick={panel.retry}>
              Retry
            </button>
          )}
        </div>
      )}
      {keyed && <Composer panel={panel} />}
    </section>
  );
}

/** The panel as the window mounts it, sending through the assistant's send loop. */
export function AIChatPanel() {
  return <AIChatPanelView send={sendWithWindow} />;
}

const sendWithWindow = (params: SendParams) => sendMessage(params, { paneView: () => useAppStore.getState(), openBrowserTab });

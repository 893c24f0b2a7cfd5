import { useMemo, useState } from 'react';
import { estimateMessageTokens } from '../contextBudget';
import { contextGauge } from './panelRules';
import { headerTitle } from './conversationList';
import type { PanelController } from './usePanelController';

const RADIUS = 13;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

function Gauge({ tokens }: { tokens: number }) {
  const gauge = contextGauge(tokens);
  const hint = ['Context window:', `${gauge.pct}% full`, gauge.usedText, 'The system will automatically compress prior messages as it approaches context limits'].join('\n');
  return (
    <div className={`ai-gauge ai-gauge--${gauge.tone}`} title={hint} data-testid="ai-gauge">
      {tokens > 0 && (
        <svg className="ai-gauge__ring" viewBox="0 0 32 32" aria-hidden="true">
          <circle cx="16" cy="16" r={RADIUS} className="ai-gauge__track" />
          <circle cx="16" cy="16" r={RADIUS} className="ai-gauge__fill" strokeDasharray={CIRCUMFERENCE} strokeDashoffset={CIRCUMFERENCE * (1 - gauge.pct / 100)} />
          <text x="16" y="20" textAnchor="middle">
            {gauge.pct}
          </text>
        </svg>
      )}
      <span className="ai-gauge__label">{gauge.label}</span>
    </div>
  );
}

/** The banner shows above the mark until dismissed, and again after the tokens fell below it and rose. */
function useLimitBanner(nearLimit: boolean) {
  const [dismissed, setDismissed] = useState(false);
  const [wasNear, setWasNear] = useState(nearLimit);
  if (wasNear !== nearLimit) {
    setWasNear(nearLimit);
    if (!nearLimit) setDismissed(false);
  }
  return { shown: nearLimit && !dismissed, dismiss: () => setDismissed(true) };
}

export function PanelHeader({ panel }: { panel: PanelController }) {
  const tokens = useMemo(() => panel.messages.reduce((sum, message) => sum + estimateMessageTokens(message), 0), [panel.messages]);
  const banner = useLimitBanner(contextGauge(tokens).nearLimit);
  const [memoryOpen, setMemoryOpen] = useState(false);
  const notes = panel.sessionNotes;
  return (
    <header className="ai-header">
      <div className="ai-header__title">{headerTitle(panel.activeConversation, panel.messages)}</div>
      <div className="ai-header__row">
        <Gauge tokens={tokens} />
        <span className="ai-header__spacer" />
        {notes.length > 0 && (
          <button type="button" className="ai-header__button" title="What I remember" onClick={() => setMemoryOpen(!memoryOpen)}>
            What I remember ({notes.length === 1 ? '1 note' : `${notes.length} notes`})
          </button>
        )}
        <button type="button" className="ai-header__button" onClick={() => panel.setHistoryOpen(!panel.historyOpen)}>
          History
        </button>
        <button type="button" className="ai-header__button" onClick={panel.newConversation}>
          New conversation
        </button>
      </div>
      {memoryOpen && notes.length > 0 && (
        <div className="ai-memory" role="dialog" aria-label="What I remember">
          <div className="ai-memory__title">What I remember</div>
          <ul>
            {notes.map((note, index) => (
              <li key={index}>{note}</li>
            ))}
          </ul>
        </div>
      )}
      {banner.shown && (
        <div className="ai-banner" role="status">
          Context approaching limit — compaction will trigger soon
          <button type="button" aria-label="Dismiss" onClick={banner.dismiss}>
            ×
          </button>
        </div>
      )}
    </header>
  );
}

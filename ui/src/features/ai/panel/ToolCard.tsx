import { memo, useState } from 'react';
import { useAppStore } from '../../../store/useAppStore';
import type { ToolDisplayMsg } from '../../../types/aiConversation';
import { DiffPreview } from './DiffPreview';
import { toolCardKind } from './panelRules';
import { diffOpenTarget, sessionHostId, type CardFileTarget } from './toolCardActions';

const COLLAPSED_LINES = 8;

function statusSign(card: ToolDisplayMsg, undone: boolean): { sign: string; tone: string } {
  if (undone) return { sign: '↩', tone: 'undone' };
  if (card.status === 'error') return { sign: '✕', tone: 'error' };
  if (card.status === 'cancelled') return { sign: '−', tone: 'cancelled' };
  return { sign: '✓', tone: 'done' };
}

function Output({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  const lines = text.split('\n');
  const hidden = lines.length - COLLAPSED_LINES;
  return (
    <div className="ai-tool-card__output">
      <pre>{open || hidden <= 0 ? text : lines.slice(0, COLLAPSED_LINES).join('\n')}</pre>
      {hidden > 0 && (
        <button type="button" className="ai-tool-card__toggle" onClick={() => setOpen(!open)}>
          {open ? '↑ collapse' : `↓ show ${hidden} more lines`}
        </button>
      )}
    </div>
  );
}

export interface ToolCardProps {
  card: ToolDisplayMsg;
  undone: boolean;
  /** Given while the card offers the undo of its write. */
  onUndo?: (card: ToolDisplayMsg) => void;
  onOpenFile: (target: CardFileTarget) => void;
}

export const ToolCard = memo(function ToolCard({ card, undone, onUndo, onOpenFile }: ToolCardProps) {
  const { sign, tone } = statusSign(card, undone);
  const dimmed = tone === 'cancelled' || tone === 'undone';
  const hostId = useAppStore((state) => (card.fileDiff ? sessionHostId(state.panes, card.sessionId) : null));
  const target = diffOpenTarget(card, hostId);
  return (
    <div className={`ai-tool-card ai-tool-card--${tone}${dimmed ? ' is-dimmed' : ''}`} data-testid="ai-tool-card">
      <div className="ai-tool-card__head">
        <span className="ai-tool-card__label">{toolCardKind(card.command)}</span>
        <span className="ai-tool-card__text">{card.command}</span>
        <span className={`ai-tool-card__status ai-tool-card__status--${tone}`}>{sign}</span>
        {onUndo && !undone && (
          <button type="button" className="ai-tool-card__undo" onClick={() => onUndo(card)}>
            Undo
          </button>
        )}
      </div>
      {card.fileDiff ? <DiffPreview diff={card.fileDiff} {...(target ? { onOpen: () => onOpenFile(target) } : {})} /> : card.output && <Output text={card.output} />}
    </div>
  );
});

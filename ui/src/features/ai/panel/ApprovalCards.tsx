import type { PendingCommand } from '../approvalQueue';
import { alwaysAllowPattern } from './panelRules';
import type { ApprovalAnswer } from './usePanelController';

const PREVIEW_LINES = 8;

function diffPreviewText(card: PendingCommand): string {
  const lines = (card.fileDiff?.blocks ?? []).flatMap((block) => (block.type === 'lines' ? block.lines.map((line) => `${line.kind === 'add' ? '+' : line.kind === 'remove' ? '-' : ' '} ${line.text}`) : []));
  return lines.slice(0, PREVIEW_LINES).join('\n');
}

export function ApprovalCard({ card, onAnswer }: { card: PendingCommand; onAnswer: (card: PendingCommand, answer: ApprovalAnswer) => void }) {
  const write = card.fileDiff !== undefined;
  const pattern = alwaysAllowPattern(card.command);
  return (
    <div className="ai-approval" role="group" aria-label="Approval">
      <div className="ai-approval__question">{write ? `Write file on ${card.hostLabel}?` : `Run command on ${card.hostLabel}?`}</div>
      <pre className="ai-approval__command">{write ? diffPreviewText(card) : `$ ${card.command}`}</pre>
      {card.warning && <div className="ai-approval__warning">{card.warning}</div>}
      <div className="ai-approval__actions">
        <button type="button" className="ai-approval__run" onClick={() => onAnswer(card, 'run')}>
          {write ? 'Write' : 'Run'}
        </button>
        {/* A retry as root is asked every time: no stored pattern may cover it. */}
        {!card.needsRoot && (
          <button type="button" className="ai-approval__always" onClick={() => onAnswer(card, 'always')} title={`Always allow: ${pattern}`}>
            Always allow
          </button>
        )}
        <button type="button" className="ai-approval__cancel" onClick={() => onAnswer(card, 'cancel')}>
          Cancel
        </button>
      </div>
      {!card.needsRoot && <div className="ai-approval__pattern">Always allow stores: {pattern}</div>}
    </div>
  );
}

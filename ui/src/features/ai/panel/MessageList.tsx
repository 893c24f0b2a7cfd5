import { memo, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { AssistantDisplayMsg, CompactionDisplayMsg, DisplayMsg, UserDisplayMsg } from '../../../types/aiConversation';
import { ApprovalCard } from './ApprovalCards';
import { entryKeyer } from './entryKeys';
import { MarkdownReply } from './MarkdownReply';
import { QuestionDock } from './QuestionDock';
import { ThinkingLine } from './ThinkingLine';
import { replyGrew } from './panelRules';
import { ToolCard } from './ToolCard';
import { undoOffered } from './toolCardActions';
import type { PanelController } from './usePanelController';

const RATE_LIMIT_MARKER = '<!--rate-limit-->';

// Entries take only what they show and stable handlers: a streaming reply re-renders itself alone.
const UserMessage = memo(function UserMessage({ message, index, onFork }: { message: UserDisplayMsg; index: number; onFork?: (index: number) => void }) {
  return (
    <div className="ai-msg ai-msg--user">
      <div className="ai-msg__who">
        You
        {onFork && (
          <button type="button" className="ai-msg__fork" onClick={() => onFork(index)} title="Fork from here">
            Fork
          </button>
        )}
      </div>
      {message.contextLabels && message.contextLabels.length > 0 && (
        <div className="ai-msg__chips">
          {message.contextLabels.map((label) => (
            <span key={label} className="ai-chip">
              {label}
            </span>
          ))}
        </div>
      )}
      {message.attachments?.map((image) => <img key={image.id} className="ai-msg__thumb" src={image.dataUrl} alt={image.name} />)}
      <pre className="ai-msg__text">{message.content}</pre>
    </div>
  );
});

const AssistantMessage = memo(function AssistantMessage({ message, streaming }: { message: AssistantDisplayMsg; streaming: boolean }) {
  const parts = message.content.split(RATE_LIMIT_MARKER);
  return (
    <div className="ai-msg ai-msg--assistant" data-testid="ai-reply">
      {parts.map((part, index) => (
        <div key={index}>
          {index > 0 && <div className="ai-status-card">Rate limited — waiting before retry</div>}
          <MarkdownReply text={part} />
        </div>
      ))}
      {streaming && <span className="ai-msg__caret" aria-hidden="true" />}
      {message.toolBatchSummary && <div className="ai-msg__batch">{message.toolBatchSummary}</div>}
    </div>
  );
});

const CompactionCard = memo(function CompactionCard({ message }: { message: CompactionDisplayMsg }) {
  return (
    <details className="ai-compaction">
      <summary>Context compacted — {message.omittedCount} messages summarized</summary>
      <pre>{message.summary}</pre>
    </details>
  );
});

function lastAssistantIndex(messages: DisplayMsg[]): number {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i].kind === 'assistant') return i;
  return -1;
}

/** What the list shows and the handlers it calls: the composer's typing changes none of them. */
export type MessageListProps = Pick<PanelController, 'messages' | 'loading' | 'approvals' | 'available' | 'undoing' | 'pendingQuestion' | 'fork' | 'undoCard' | 'openCardFile' | 'answerApproval' | 'answerQuestion'>;

export function messageListProps(panel: PanelController): MessageListProps {
  const { messages, loading, approvals, available, undoing, pendingQuestion, fork, undoCard, openCardFile, answerApproval, answerQuestion } = panel;
  return { messages, loading, approvals, available, undoing, pendingQuestion, fork, undoCard, openCardFile, answerApproval, answerQuestion };
}

export const MessageList = memo(function MessageList(panel: MessageListProps) {
  const { messages, loading, approvals, available, undoing } = panel;
  const streamingAt = loading ? lastAssistantIndex(messages) : -1;
  const replying = streamingAt >= 0 && messages[streamingAt].kind === 'assistant' && (messages[streamingAt] as AssistantDisplayMsg).content.length > 0;

  const list = useRef<HTMLDivElement>(null);
  const drawn = useRef(messages);
  // The list goes to its end on every change: smoothly, but at once for a streaming reply's new
  // text, where a glide started again every frame fell behind the reply's end. The list itself is
  // scrolled, not a last child into view: that stopped short of the list's bottom padding.
  useLayoutEffect(() => {
    const grew = replyGrew(drawn.current, messages);
    drawn.current = messages;
    const box = list.current;
    if (!box) return;
    if (grew) box.scrollTop = box.scrollHeight;
    else box.scrollTo?.({ top: box.scrollHeight, behavior: 'smooth' });
  }, [messages, approvals]);

  // Kept across the list's changes, so that an entry is built and its markdown parsed once.
  const [keyEntries] = useState(entryKeyer);
  const keys = useMemo(() => keyEntries(messages), [keyEntries, messages]);

  const empty = messages.length === 0 && (available === null || available.length === 0);
  return (
    <div ref={list} className="ai-messages" role="log" aria-label="Messages">
      {empty && <div className="ai-messages__empty">{available === null ? 'Loading…' : 'No API keys.\nGo to Settings → AI tab.'}</div>}
      {messages.map((message, index) => {
        const key = keys[index];
        switch (message.kind) {
          case 'user':
            return <UserMessage key={key} message={message} index={index} {...(loading ? {} : { onFork: panel.fork })} />;
          case 'assistant':
            if (index === streamingAt && !message.content) return null;
            return <AssistantMessage key={key} message={message} streaming={index === streamingAt} />;
          case 'tool': {
            const undoKey = message.id ?? `tool-${index}`;
            return (
              <ToolCard
                key={key}
                card={message}
                undone={Boolean(message.undone) || undoing.has(undoKey)}
                {...(undoOffered(message, loading) && !undoing.has(undoKey) ? { onUndo: panel.undoCard } : {})}
                onOpenFile={panel.openCardFile}
              />
            );
          }
          case 'compaction':
            return <CompactionCard key={key} message={message} />;
        }
      })}
      {loading && <ThinkingLine replying={replying} />}
      {approvals.map((card) => (
        <ApprovalCard key={card.id} card={card} onAnswer={panel.answerApproval} />
      ))}
      {panel.pendingQuestion && <QuestionDock question={panel.pendingQuestion} onAnswer={panel.answerQuestion} />}
    </div>
  );
});


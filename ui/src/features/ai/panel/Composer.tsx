import { useMemo, useState, type DragEvent, type KeyboardEvent } from 'react';
import { isDesktopFileDrag, SFTP_FILE_REF_TYPE } from '../../sftp';
import { slashMenuEntries, slashMenuKey, type SlashMenuKey } from '../slash/slashMenu';
import { formatSessionCost } from '../sessionCost';
import { estimateTokenCount } from '../tokenCount';
import type { TodoListItem } from '../todoWrite';
import { ContextMenu } from './ContextMenu';
import { ContextSign } from './ContextSign';
import { ModePicker } from './ModePicker';
import { ProviderLogo } from './ProviderLogo';
import type { PanelController } from './usePanelController';

const ACTIVITY_TEXT: Record<string, string> = {
  rate_limit: 'Rate limited · retrying…',
  overload: 'Provider overloaded · retrying…',
  network: 'Network issue · retrying…',
  auth: 'Auth error · retrying…',
  compacting: 'Compacting context…',
};

const MENU_KEYS: readonly SlashMenuKey[] = ['ArrowDown', 'ArrowUp', 'Tab', 'Enter', 'Escape'];

const TODO_MARK: Record<TodoListItem['status'], string> = { completed: '✓', blocked: '!', skipped: '−', in_progress: '•', pending: '○' };

function TodoCard({ items }: { items: TodoListItem[] }) {
  return (
    <div className="ai-todo">
      <div className="ai-todo__title">Todo</div>
      {items.map((item) => (
        <div key={item.id} className={`ai-todo__row ai-todo__row--${item.status}`}>
          <span className="ai-todo__mark">{TODO_MARK[item.status]}</span>
          {item.status === 'in_progress' ? item.activeForm : item.text}
        </div>
      ))}
    </div>
  );
}

function statusLine(tokens: number, images: number): string {
  const cost = formatSessionCost();
  return [`${tokens} tokens`, images > 0 ? `${images} ${images === 1 ? 'image' : 'images'}` : '', cost].filter(Boolean).join(' · ');
}

export function Composer({ panel }: { panel: PanelController }) {
  const { input, loading, selection, providers } = panel;
  const tokens = useMemo(() => estimateTokenCount(input), [input]);
  const activity = panel.currentActivity ? (ACTIVITY_TEXT[panel.currentActivity] ?? panel.currentActivity) : loading ? 'Thinking…' : null;
  const model = selection ? providers[selection.provider].models.find((entry) => entry.id === selection.modelId) : undefined;

  const entries = slashMenuEntries(input);
  const [dropActive, setDropActive] = useState(false);
  const acceptsDrop = (event: DragEvent<HTMLElement>) => {
    const types = [...event.dataTransfer.types];
    return types.includes(SFTP_FILE_REF_TYPE) || isDesktopFileDrag(types);
  };
  const [highlight, setHighlight] = useState(0);
  const [typed, setTyped] = useState(input);
  if (typed !== input) {
    setTyped(input);
    setHighlight(0);
  }

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (entries.length > 0 && MENU_KEYS.includes(event.key as SlashMenuKey) && !(event.key === 'Enter' && event.shiftKey)) {
      const action = slashMenuKey(event.key as SlashMenuKey, input.trim(), entries, highlight);
      if (action.kind !== 'pass') event.preventDefault();
      if (action.kind === 'highlight') setHighlight(action.index);
      if (action.kind === 'fill') panel.setInput(action.text);
      if (action.kind === 'clear') panel.setInput('');
      if (action.kind !== 'pass') return;
    }
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      panel.submit();
    }
  };

  return (
    <div
      className="ai-composer"
      onDragOver={(event) => {
        if (!acceptsDrop(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        setDropActive(true);
      }}
      onDragLeave={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDropActive(false);
      }}
      onDrop={(event) => {
        if (!acceptsDrop(event)) return;
        event.preventDefault();
        setDropActive(false);
        void panel.drop(event.dataTransfer);
      }}
    >
      <div className="ai-composer__meta">{statusLine(tokens, panel.attachments.length)}</div>
      {activity && (
        <div className="ai-composer__activity" role="status">
          <span className="ai-composer__pulse" aria-hidden="true" />
          {activity}
        </div>
      )}
      {panel.todoItems.length > 0 && <TodoCard items={panel.todoItems} />}
      {(panel.attachments.length > 0 || panel.manualContexts.length > 0) && (
        <div className="ai-composer__chips">
          {panel.attachments.map((image) => (
            <span key={image.id} className="ai-chip">
              <img src={image.dataUrl} alt="" /> {image.name}
              <button type="button" aria-label={`Remove ${image.name}`} onClick={() => panel.setAttachments((list) => list.filter((entry) => entry.id !== image.id))}>
                ×
              </button>
            </span>
          ))}
          {panel.manualContexts.map((entry) => (
            <span key={entry.id} className="ai-chip">
              <ContextSign folder={entry.label.startsWith('Directory ')} /> {entry.label.replace(/^Directory /, '')}
              <button type="button" aria-label={`Remove ${entry.label}`} onClick={() => panel.setManualContexts((list) => list.filter((other) => other.id !== entry.id))}>
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      {entries.length > 0 && (
        <div className="ai-composer__slash">
          <div className="ai-slash-menu" role="listbox" aria-label="Commands">
            {entries.map((entry, index) => (
              <button
                key={entry.cmd}
                type="button"
                role="option"
                aria-selected={index === highlight}
                className={index === highlight ? 'is-highlighted' : ''}
                onMouseDown={(event) => {
                  event.preventDefault();
                  panel.setInput(entry.cmd);
                }}
                onMouseEnter={() => setHighlight(index)}
              >
                {entry.cmd}
                <small>{entry.description}</small>
              </button>
            ))}
          </div>
        </div>
      )}
      <textarea
        className={`ai-composer__input${loading ? ' is-dimmed' : ''}${dropActive ? ' is-drop-target' : ''}`}
        rows={3}
        value={input}
        aria-label="Message"
        data-window-shortcut="toggleAiPanel"
        placeholder={loading ? 'Type and press Enter to queue...' : '@ for context, / for commands'}
        onChange={(event) => panel.setInput(event.target.value)}
        onKeyDown={onKeyDown}
        onPaste={(event) => {
          if (panel.paste(event.clipboardData)) event.preventDefault();
        }}
        autoFocus
      />
      <div className="ai-composer__toolbar">
        <ContextMenu picker={panel} />
        <ModePicker mode={panel.chatMode} onChange={panel.changeMode} />
        {selection && (
          <button type="button" className="ai-composer__model" onClick={() => panel.setModelPickerOpen(true)} aria-label="Choose model">
            <ProviderLogo provider={selection.provider} /> {model?.label ?? selection.modelId}
          </button>
        )}
        <span className="ai-composer__spacer" />
        {loading && panel.queued > 0 && <span className="ai-composer__queued">{panel.queued} queued</span>}
        {loading && (
          <button type="button" className="ai-composer__stop" onClick={panel.stop}>
            Stop
          </button>
        )}
      </div>
    </div>
  );
}

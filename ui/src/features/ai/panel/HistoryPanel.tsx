import { useState } from 'react';
import type { StoredConversation } from '../../../types/aiConversation';

export interface HistoryPanelProps {
  conversations: readonly StoredConversation[];
  onOpen: (id: string) => void;
  onDelete: (id: string) => void;
  onClose: () => void;
}

export function HistoryPanel({ conversations, onOpen, onDelete, onClose }: HistoryPanelProps) {
  const [query, setQuery] = useState('');
  const needle = query.trim().toLowerCase();
  const shown = needle ? conversations.filter((conversation) => conversation.title.toLowerCase().includes(needle)) : conversations;
  return (
    <div className="ai-modal-backdrop ai-history-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="ai-modal ai-history" role="dialog" aria-label="Conversation history">
        <h3>Conversation history</h3>
        <div className="ai-history__count">
          {shown.length} of {conversations.length} conversations
        </div>
        <input className="ai-history__search" placeholder="Search conversations…" value={query} onChange={(event) => setQuery(event.target.value)} autoFocus />
        <div className="ai-history__list">
          {conversations.length === 0 && <div className="ai-history__empty">No saved conversations yet.</div>}
          {conversations.length > 0 && shown.length === 0 && <div className="ai-history__empty">No conversations match "{query}".</div>}
          {shown.map((conversation) => (
            <div key={conversation.id} className="ai-history__row">
              <button type="button" className="ai-history__open" onClick={() => onOpen(conversation.id)}>
                <span className="ai-history__title">{conversation.title}</span>
                <span className="ai-history__date">{new Date(conversation.updatedAt).toLocaleString()}</span>
              </button>
              <button type="button" className="ai-history__delete" aria-label={`Delete ${conversation.title}`} onClick={() => onDelete(conversation.id)}>
                ×
              </button>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

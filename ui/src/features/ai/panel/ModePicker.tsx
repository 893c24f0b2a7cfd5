import { useState } from 'react';
import type { ChatMode } from '../../../types/aiConversation';
import { CHAT_MODE_META } from '../providers';
import { useDismiss } from './useDismiss';

const OFFERED: readonly ChatMode[] = ['ask', 'agent'];
const ICON: Record<ChatMode, string> = { chat: '💬', ask: '?', agent: '⚡' };

export function ModePicker({ mode, onChange }: { mode: ChatMode; onChange: (mode: ChatMode) => void }) {
  const [open, setOpen] = useState(false);
  const box = useDismiss(open, () => setOpen(false));
  const meta = CHAT_MODE_META[mode];
  return (
    <div className="ai-mode" ref={box}>
      <button type="button" className="ai-mode__button" style={{ color: meta.accent }} onClick={() => setOpen(!open)} aria-haspopup="menu" aria-label={`Mode: ${meta.label}`}>
        <span aria-hidden="true">{ICON[mode]}</span> {meta.label}
      </button>
      {open && (
        <div className="ai-mode__menu" role="menu">
          {OFFERED.map((offered) => (
            <button
              key={offered}
              type="button"
              role="menuitem"
              className={offered === mode ? 'is-current' : ''}
              onClick={() => {
                onChange(offered);
                setOpen(false);
              }}
            >
              <span style={{ color: CHAT_MODE_META[offered].accent }}>{ICON[offered]}</span> {CHAT_MODE_META[offered].label}
              <small>{CHAT_MODE_META[offered].description}</small>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

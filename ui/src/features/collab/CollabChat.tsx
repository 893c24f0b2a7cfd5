import { useLayoutEffect, useRef, useState } from 'react';
import type { CollabChatMsg } from './collabTypes';
import { chatFollowsNewMessages, chatTime, startsGroup } from './panelRules';
import { getMyUsername, useCollabStore } from './useCollabStore';

type Quote = { from: string; text: string };

function ChatMessage({ message, first, onReply }: { message: CollabChatMsg; first: boolean; onReply: (quote: Quote) => void }) {
  const own = message.from === getMyUsername();
  return (
    <li className={`collab-chat__message${own ? ' is-own' : ''}${first ? ' is-first' : ''}`}>
      {first && !own && (
        <div className="collab-chat__meta">
          <span className="collab-chat__from">{message.from}</span>
          <span className="collab-chat__time">{message.pending ? 'sending…' : chatTime(message.ts)}</span>
        </div>
      )}
      {message.replyTo && (
        <blockquote className="collab-chat__quote">
          <span className="collab-chat__from">{message.replyTo.from}</span> {message.replyTo.text}
        </blockquote>
      )}
      <div className="collab-chat__text">{message.text}</div>
      <button type="button" className="collab-chat__reply" aria-label="Reply" onClick={() => onReply({ from: message.from, text: message.text })}>
        ↩
      </button>
    </li>
  );
}

/** The room's chat: the log, which follows new lines only while its reader is near the end, and the field. */
export function CollabChat() {
  const chat = useCollabStore((s) => s.chat);
  const sendChat = useCollabStore((s) => s.sendChat);
  const [text, setText] = useState('');
  const [replyTo, setReplyTo] = useState<Quote | null>(null);
  const log = useRef<HTMLOListElement>(null);
  const following = useRef(true);

  useLayoutEffect(() => {
    const element = log.current;
    if (element && following.current) element.scrollTop = element.scrollHeight;
  }, [chat]);

  const send = () => {
    if (!text.trim()) return;
    sendChat(text, replyTo ?? undefined);
    setText('');
    setReplyTo(null);
  };

  return (
    <section className="collab-panel__section collab-chat" aria-label="Chat">
      <h3 className="collab-panel__heading">Chat</h3>
      <ol
        ref={log}
        className="collab-chat__log"
        aria-label="Messages"
        onScroll={(event) => (following.current = chatFollowsNewMessages(event.currentTarget))}
      >
        {chat.length === 0 && <li className="collab-chat__empty">No messages yet. Say hi.</li>}
        {chat.map((message, index) => (
          <ChatMessage key={`${message.ts}-${index}`} message={message} first={startsGroup(chat, index)} onReply={setReplyTo} />
        ))}
      </ol>
      {replyTo && (
        <div className="collab-chat__replying">
          <span className="collab-chat__from">{replyTo.from}</span> <span className="collab-chat__replying-text">{replyTo.text}</span>
          <button type="button" aria-label="Cancel reply" onClick={() => setReplyTo(null)}>
            ×
          </button>
        </div>
      )}
      <div className="collab-panel__row">
        <input
          className="collab-chat__field"
          aria-label="Chat message"
          placeholder={replyTo ? `Reply to ${replyTo.from}…` : 'Message…'}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') send();
            if (event.key === 'Escape') setReplyTo(null);
          }}
        />
        <button type="button" className="collab-panel__primary" aria-label="Send message" disabled={!text.trim()} onClick={send}>
          Send
        </button>
      </div>
    </section>
  );
}

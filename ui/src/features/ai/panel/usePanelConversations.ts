// The panel's conversation list: read once per mount, written on every change, and the open
// conversation's messages copied into its record whenever no turn runs.
import { useCallback, useEffect, useRef, useState } from 'react';
import { randomId } from '../../../lib/randomId';
import { pushToast } from '../../../lib/uiFeedback';
import type { DisplayMsg, StoredConversation } from '../../../types/aiConversation';
import { ConversationHistory, droppedConversationsNotice, type ConversationStore } from '../conversationHistory';
import { openConversationDatabase } from '../historyDatabase';
import { writeActiveConversationId } from '../selection';
import { renameConversationIn, upsertConversationIn } from './conversationList';

export interface PanelConversations {
  conversations: StoredConversation[];
  activeId: string | null;
  setActiveId(id: string | null): void;
  upsert(messages: DisplayMsg[], id?: string): string;
  rename(id: string, title: string): void;
  remove(id: string): StoredConversation[];
}

const now = () => new Date().toISOString();

export function usePanelConversations(messages: DisplayMsg[], loading: boolean, openStore: () => Promise<ConversationStore> = openConversationDatabase): PanelConversations {
  const [conversations, setConversations] = useState<StoredConversation[]>([]);
  const [activeId, setActive] = useState<string | null>(null);
  const list = useRef(conversations);
  const active = useRef(activeId);
  const history = useRef<Promise<ConversationHistory | null> | null>(null);

  const persist = useCallback((next: StoredConversation[]) => {
    list.current = next;
    setConversations(next);
    void history.current?.then(async (store) => {
      const outcome = await store?.write(next).catch(() => null);
      const notice = outcome ? droppedConversationsNotice(outcome.dropped) : null;
      if (notice) pushToast(notice, { tone: 'warning' });
    });
  }, []);

  useEffect(() => {
    // Every mount opens a new chat over the stored list.
    writeActiveConversationId(null);
    let live = true;
    history.current = openStore()
      .then((store) => new ConversationHistory(store))
      .catch(() => null);
    void history.current.then(async (store) => {
      const read = (await store?.read().catch(() => [])) ?? [];
      if (!live) return;
      // Records written before the list arrived stay in front.
      const merged = [...list.current, ...read.filter((stored) => !list.current.some((record) => record.id === stored.id))];
      list.current = merged;
      setConversations(merged);
    });
    return () => {
      live = false;
    };
  }, [openStore]);

  const setActiveId = useCallback((id: string | null) => {
    active.current = id;
    setActive(id);
    writeActiveConversationId(id);
  }, []);

  const upsert = useCallback(
    (next: DisplayMsg[], id?: string) => {
      const target = id ?? active.current ?? randomId();
      persist(upsertConversationIn(list.current, target, next, now()));
      setActiveId(target);
      return target;
    },
    [persist, setActiveId],
  );

  const rename = useCallback(
    (id: string, title: string) => {
      const next = renameConversationIn(list.current, id, title, now());
      if (next) persist(next);
    },
    [persist],
  );

  const remove = useCallback(
    (id: string) => {
      const next = list.current.filter((conversation) => conversation.id !== id);
      persist(next);
      return next;
    },
    [persist],
  );

  // While a turn streams the record is left alone; its end writes the whole list once.
  useEffect(() => {
    const id = active.current;
    if (loading || id === null) return;
    const record = list.current.find((conversation) => conversation.id === id);
    if (!record || record.messages === messages) return;
    persist(upsertConversationIn(list.current, id, messages, now()));
  }, [messages, loading, persist]);

  return { conversations, activeId, setActiveId, upsert, rename, remove };
}

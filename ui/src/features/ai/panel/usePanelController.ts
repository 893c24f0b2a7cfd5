// The assistant panel's state and the handlers its views call.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../../lib/errorText';
import { randomId } from '../../../lib/randomId';
import type { ChatMode, DisplayMsg, ImageAttachment, ToolDisplayMsg } from '../../../types/aiConversation';
import type { PendingQuestion } from '../../../types/aiRuntime';
import type { AiKeysApi } from '../../../types/api';
import { saveAgentSettings, readAgentSettings } from '../agentSettings';
import { pendingCommands, refuseAllPendingCommands, resolveCommandConfirmation, subscribePendingCommands, type PendingCommand } from '../approvalQueue';
import { appendDisplayMsg, appendToolMsgAfterLastAssistant, updateLastAssistant } from '../conversation';
import { resetSessionCost } from '../sessionCost';
import { AI_CHAT_MODE_KEY, readStoredChatMode, type AISelection } from '../selection';
import type { TodoListItem } from '../todoWrite';
import { warmupTokenEncoder } from '../tokenCount';
import { waitForUser } from '../turn/toolCallControl';
import type { SendParams } from '../send/sendTypes';
import { buildSlashCommands } from '../slash/buildSlashCommands';
import { slashInvocation } from '../slash/slashMenu';
import { openSettingsTab } from '../../home';
import { openFileInEditor, SFTP_FILE_REF_TYPE, watchDesktopDrops } from '../../sftp';
import { batchChunks, type ChunkBatch } from './chunkBatch';
import { parseDroppedReference, readDesktopFiles, takeDroppedFiles } from './panelDrops';
import { enterConversation, forgetDeletedConversation, leaveForNewConversation } from './conversationReset';
import { addReferenceLine, alwaysAllowPattern, appendSessionNote } from './panelRules';
import { markCardUndone, undoOffered, type CardFileTarget } from './toolCardActions';
import { undoWrite } from './undoWrite';
import { paneView, resolveInjectedContext, type ManualContextEntry } from './panelContext';
import { pastedFiles, readClipboardImage, takePaste } from './panelImages';
import { useContextPicker } from './useContextPicker';
import { usePanelConversations } from './usePanelConversations';
import { useProviderChoice } from './useProviderChoice';

export const WELCOME_TEXT =
  'Welcome to Vantrel AI. To get started, add an API key in **Settings → AI → API Keys**.\n\nSupported providers: OpenAI, OpenRouter. Once a key is saved, select your preferred provider and model from the toolbar above.';

export type ApprovalAnswer = 'run' | 'always' | 'cancel';

type MessagesUpdate = DisplayMsg[] | ((previous: DisplayMsg[]) => DisplayMsg[]);

export interface PanelDeps {
  send: (params: SendParams) => Promise<void>;
  keys?: () => AiKeysApi;
}

const windowKeys = () => window.api.aiKeys;

function storeChatMode(mode: ChatMode) {
  try {
    localStorage.setItem(AI_CHAT_MODE_KEY, mode);
  } catch {
    // Only the next start forgets it.
  }
}

export function usePanelController({ send, keys = windowKeys }: PanelDeps) {
  const choice = useProviderChoice(keys);
  const [messages, setMessagesState] = useState<DisplayMsg[]>([]);
  const [loading, setLoadingState] = useState(false);
  const conversations = usePanelConversations(messages, loading);
  const [input, setInput] = useState('');
  const [attachments, setAttachments] = useState<ImageAttachment[]>([]);
  const [manualContexts, setManualContexts] = useState<ManualContextEntry[]>([]);
  const [chatMode, setChatModeState] = useState<ChatMode>(readStoredChatMode);
  const [error, setError] = useState<string | null>(null);
  const [currentActivity, setCurrentActivity] = useState<string | null>(null);
  const [todoItems, setTodoItems] = useState<TodoListItem[]>([]);
  const [sessionNotes, setSessionNotes] = useState<string[]>([]);
  const [approvals, setApprovals] = useState<readonly PendingCommand[]>(pendingCommands);
  const [pendingQuestion, setPendingQuestion] = useState<PendingQuestion | null>(null);
  const [queued, setQueued] = useState(0);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [modelPickerOpen, setModelPickerOpen] = useState(false);
  const [undoing, setUndoingState] = useState<ReadonlySet<string>>(() => new Set());
  const picker = useContextPicker({ setManualContexts, setAttachments, setError });
  const { setContextPickerOpen, attachImages } = picker;

  const messagesRef = useRef(messages);
  const loadingRef = useRef(loading);
  const notesRef = useRef(sessionNotes);
  const abort = useRef<AbortController | null>(null);
  const questionAnswer = useRef<((answer: string) => boolean) | null>(null);
  const droppedFrom = useRef(new Map<string, string>());
  const turnCount = useRef(0);
  const queuedFrame = useRef<number | null>(null);
  const queue = useRef<string[]>([]);
  const sendTextRef = useRef<(text: string, automatic: boolean) => void>(() => {});
  const newConversationRef = useRef<() => void>(() => {});
  const currentTurn = useRef<object | null>(null);
  const undoingRef = useRef<ReadonlySet<string>>(undoing);
  // The undos of the conversation on show; another conversation aborts them.
  const undoAbort = useRef(new AbortController());

  const applyMessages = useCallback((update: MessagesUpdate) => {
    const next = typeof update === 'function' ? update(messagesRef.current) : update;
    messagesRef.current = next;
    setMessagesState(next);
  }, []);
  const chunkBatch = useRef<ChunkBatch | null>(null);
  const chunks = useCallback(() => (chunkBatch.current ??= batchChunks((text) => applyMessages((list) => updateLastAssistant(list, (content) => content + text)))), [applyMessages]);
  // Chunks that wait for their frame go in before any other change of the list.
  const setMessages = useCallback(
    (update: MessagesUpdate) => {
      chunks().flush();
      applyMessages(update);
    },
    [chunks, applyMessages],
  );
  const setLoading = useCallback((value: boolean) => {
    loadingRef.current = value;
    setLoadingState(value);
  }, []);

  useEffect(() => {
    void warmupTokenEncoder();
    watchDesktopDrops();
  }, []);

  useEffect(() => subscribePendingCommands(setApprovals), []);

  // Without keys the list holds only the welcome text.
  useEffect(() => {
    if (choice.available?.length === 0) setMessages([{ kind: 'assistant', content: WELCOME_TEXT }]);
  }, [choice.available, setMessages]);

  const appendNote = useCallback((line: string) => {
    notesRef.current = appendSessionNote(notesRef.current, line);
    setSessionNotes(notesRef.current);
  }, []);

  const askQuestion = useCallback((question: PendingQuestion) => {
    const signal = abort.current?.signal;
    return waitForUser<string>(undefined, {
      show(settle) {
        questionAnswer.current = settle;
        setPendingQuestion(question);
        return () => {
          questionAnswer.current = null;
          setPendingQuestion(null);
        };
      },
      refuse: () => '',
      ...(signal ? { signal } : {}),
    });
  }, []);

  const resetDraftState = useCallback(() => {
    setInput('');
    setAttachments([]);
    setManualContexts([]);
    droppedFrom.current.clear();
    setError(null);
    setContextPickerOpen(false);
  }, [setContextPickerOpen]);

  /** Refuses every open card and question and ends the running turn. */
  const endTurn = useCallback(() => {
    if (queuedFrame.current !== null) cancelAnimationFrame(queuedFrame.current);
    queuedFrame.current = null;
    currentTurn.current = null;
    abort.current?.abort();
    abort.current = null;
    refuseAllPendingCommands();
    questionAnswer.current?.('');
    setLoading(false);
    setCurrentActivity(null);
  }, [setLoading]);

  useEffect(() => () => endTurn(), [endTurn]);

  const setUndoing = useCallback((next: ReadonlySet<string>) => {
    undoingRef.current = next;
    setUndoingState(next);
  }, []);

  const abortUndos = useCallback(() => {
    undoAbort.current.abort();
    undoAbort.current = new AbortController();
    setUndoing(new Set());
  }, [setUndoing]);

  useEffect(() => abortUndos, [abortUndos]);

  /** Shown undone while its write runs; the mark is kept only once the write went through. */
  const undoCard = useCallback(
    async (card: ToolDisplayMsg) => {
      const id = card.id;
      if (!id || undoingRef.current.has(id) || !undoOffered(card, loadingRef.current)) return;
      const { signal } = undoAbort.current;
      setUndoing(new Set([...undoingRef.current, id]));
      try {
        const written = await undoWrite(card, { addCard: (shown) => signal.aborted || setMessages((list) => appendDisplayMsg(list, shown)), signal });
        if (written && !signal.aborted) setMessages((list) => markCardUndone(list, id));
      } finally {
        if (!signal.aborted) setUndoing(new Set([...undoingRef.current].filter((other) => other !== id)));
      }
    },
    [setMessages, setUndoing],
  );

  const openCardFile = useCallback((target: CardFileTarget) => {
    openFileInEditor(target);
  }, []);

  const setQueue = useCallback((next: string[]) => {
    queue.current = next;
    setQueued(next.length);
  }, []);

  /** A turn's end sends the oldest queued prompt on the next frame; it owns the next turn from now. */
  const sendQueued = useCallback(() => {
    const [next, ...rest] = queue.current;
    if (next === undefined) return false;
    setQueue(rest);
    setInput(next);
    queuedFrame.current = requestAnimationFrame(() => {
      queuedFrame.current = null;
      sendTextRef.current(next, true);
    });
    return true;
  }, [setQueue]);

  const sendText = useCallback(
    (text: string, automatic: boolean) => {
      const selection = choice.selection;
      if (!selection) return;
      // Each send owns the turn from here; the setters of one that was stopped change nothing.
      const turn = {};
      currentTurn.current = turn;
      const live = () => currentTurn.current === turn;
      turnCount.current += 1;
      setLoading(true);
      void send({
        input: text,
        attachments: automatic ? [] : attachments,
        provider: selection.provider,
        modelId: selection.modelId,
        apiKeys: choice.apiKeys,
        chatMode,
        // A queued prompt goes out whatever the flag says: the turn before it has ended.
        loading: false,
        activeConversationId: conversations.activeId,
        displayMsgs: messagesRef.current,
        setLoading: (value) => {
          if (!live()) return;
          if (value || !sendQueued()) setLoading(value);
        },
        setError: (value) => live() && setError(value),
        setDisplayMsgs: setMessages,
        setTodoItems: (items) => live() && setTodoItems(items),
        setCurrentActivity: (activity) => live() && setCurrentActivity(activity),
        resolveInjectedContext: (typed) => resolveInjectedContext(typed, manualContexts, droppedFrom.current),
        upsertConversation: conversations.upsert,
        updateConversationTitle: conversations.rename,
        resetDraftState,
        appendEmptyAssistantMessage: () => setMessages((list) => appendDisplayMsg(list, { kind: 'assistant', content: '' })),
        appendAssistantChunk: (chunk) => live() && chunks().add(chunk),
        setAbortController: (controller) => {
          if (live()) abort.current = controller;
        },
        executors: { addCard: (card: ToolDisplayMsg) => setMessages((list) => appendToolMsgAfterLastAssistant(list, card)) },
        getSessionMemory: () => notesRef.current,
        appendSessionMemory: appendNote,
        askQuestion,
      });
    },
    [choice.selection, choice.apiKeys, send, attachments, chatMode, conversations.activeId, conversations.upsert, conversations.rename, setMessages, chunks, setLoading, sendQueued, manualContexts, resetDraftState, appendNote, askQuestion],
  );
  useEffect(() => {
    sendTextRef.current = sendText;
  }, [sendText]);

  const sendAutomatically = useCallback((text: string) => {
    setInput(text);
    queuedFrame.current = requestAnimationFrame(() => {
      queuedFrame.current = null;
      sendTextRef.current(text, true);
    });
  }, []);

  // Built when a command is entered, over the panel as it is then.
  const slashCommands = () => buildSlashCommands({
    provider: choice.selection?.provider ?? null,
    modelId: choice.selection?.modelId ?? null,
    chatMode,
    displayMsgs: messages,
    attachments,
    manualContexts,
    activeConversationId: conversations.activeId,
    sessionMemory: sessionNotes,
    providers: choice.providers,
    conversations: conversations.conversations,
    apiKeys: choice.apiKeys,
    turnCount: turnCount.current,
    paneView,
    setDisplayMsgs: setMessages,
    addCurrentDirectoryContext: picker.addCurrentDirectory,
    upsertConversation: conversations.upsert,
    updateConversationTitle: conversations.rename,
    startNewConversation: () => newConversationRef.current(),
    openModelPicker: () => setModelPickerOpen(true),
    openSettingsTab,
    sendAutomatically,
    clearSessionMemory: () => {
      notesRef.current = [];
      setSessionNotes([]);
    },
  });

  const submit = () => {
    const text = input.trim();
    const command = text.startsWith('/') ? slashInvocation(text, slashCommands()) : null;
    if (command) {
      setInput('');
      void command.handler(command.argument);
      return;
    }
    if (loadingRef.current) {
      if (text) setQueue([...queue.current, text]);
      setInput('');
      return;
    }
    if (!text && attachments.length === 0) return;
    sendText(input, false);
  };

  const stop = useCallback(() => {
    setQueue([]);
    endTurn();
  }, [endTurn, setQueue]);

  const retry = useCallback(() => {
    const last = [...messagesRef.current].reverse().find((message) => message.kind === 'user');
    if (!last || loadingRef.current) return;
    setError(null);
    sendText(last.content, false);
  }, [sendText]);

  const changeMode = useCallback(
    (mode: ChatMode) => {
      if (loadingRef.current) endTurn();
      setChatModeState(mode);
      storeChatMode(mode);
    },
    [endTurn],
  );

  const answerApproval = useCallback((card: PendingCommand, answer: ApprovalAnswer) => {
    if (answer === 'always') {
      const pattern = alwaysAllowPattern(card.command);
      const settings = readAgentSettings();
      if (!settings.allowedPatterns.includes(pattern)) saveAgentSettings({ ...settings, allowedPatterns: [...settings.allowedPatterns, pattern] });
    }
    resolveCommandConfirmation(card.id, answer !== 'cancel');
  }, []);

  const answerQuestion = useCallback((answer: string) => {
    questionAnswer.current?.(answer);
  }, []);

  /** Another conversation (or a new chat) takes the panel: nothing of the last one carries over. */
  const { setActiveId: setActiveConversation, upsert: upsertConversation } = conversations;
  const showConversation = useCallback(
    (id: string | null, shown: DisplayMsg[]) => {
      endTurn();
      abortUndos();
      setActiveConversation(id);
      setMessages(shown);
      setTodoItems([]);
      resetDraftState();
      setHistoryOpen(false);
      notesRef.current = [];
      setSessionNotes([]);
      resetSessionCost();
      turnCount.current = 0;
    },
    [endTurn, abortUndos, setActiveConversation, setMessages, resetDraftState],
  );

  const newConversation = useCallback(() => {
    leaveForNewConversation(conversations.activeId);
    showConversation(null, []);
  }, [conversations.activeId, showConversation]);
  useEffect(() => {
    newConversationRef.current = newConversation;
  }, [newConversation]);

  const openConversation = useCallback(
    (id: string) => {
      const record = conversations.conversations.find((conversation) => conversation.id === id);
      if (!record) return;
      enterConversation(id);
      showConversation(id, record.messages);
    },
    [conversations.conversations, showConversation],
  );

  const deleteConversation = useCallback(
    (id: string) => {
      const rest = conversations.remove(id);
      forgetDeletedConversation(id);
      if (id !== conversations.activeId) return;
      const first = rest[0];
      if (first) enterConversation(first.id);
      else leaveForNewConversation(id);
      showConversation(first?.id ?? null, first?.messages ?? []);
    },
    [conversations, showConversation],
  );

  const fork = useCallback(
    (index: number) => {
      const slice = messagesRef.current.slice(0, index + 1);
      if (slice.length === 0) return;
      const id = upsertConversation(slice, randomId());
      showConversation(id, slice);
    },
    [upsertConversation, showConversation],
  );

  const applyModel = useCallback(
    (selection: AISelection) => {
      const models = choice.providers[selection.provider].models;
      const modelId = models.some((model) => model.id === selection.modelId) ? selection.modelId : (models[0]?.id ?? '');
      choice.choose({ provider: selection.provider, modelId });
      setError(null);
      setModelPickerOpen(false);
    },
    [choice],
  );

  const addReference = useCallback((path: string, hostId: string | null) => {
    if (hostId) droppedFrom.current.set(path, hostId);
    setInput((current) => addReferenceLine(current, path));
  }, []);

  /** A remote file's reference line, or desktop files as attachments and context entries. */
  const drop = useCallback(
    async (data: DataTransfer) => {
      const reference = data.getData(SFTP_FILE_REF_TYPE);
      if (reference) {
        const dropped = parseDroppedReference(reference);
        if (dropped) addReference(dropped.remotePath, dropped.hostId);
        return;
      }
      const files = [...data.files];
      try {
        const taken = await takeDroppedFiles(files.length > 0 ? files : await readDesktopFiles());
        setAttachments((list) => [...list, ...taken.attachments]);
        setManualContexts((list) => [...list, ...taken.contexts.filter((entry, index, all) => !list.some((other) => other.label === entry.label) && all.findIndex((other) => other.label === entry.label) === index)]);
      } catch (failure) {
        setError(failure instanceof Error ? failure.message : String(failure));
      }
    },
    [addReference],
  );

  /** A paste holding images is the panel's: its text goes to the end of the input, its images become attachments. */
  const paste = useCallback(
    (data: DataTransfer) => {
      const taken = takePaste(pastedFiles(data), data.getData('text/plain'));
      if (taken) {
        setInput((current) => current + taken.text);
        void attachImages(taken.images);
        return true;
      }
      // The web view hands the page an empty paste for a clipboard that holds only a picture.
      if (data.types.length === 0) {
        readClipboardImage().then(
          (file) => file && attachImages([file]),
          (failure: unknown) => setError(errorText(failure)),
        );
      }
      return false;
    },
    [attachImages],
  );

  const activeConversation = useMemo(() => conversations.conversations.find((conversation) => conversation.id === conversations.activeId), [conversations.conversations, conversations.activeId]);

  return {
    ...choice,
    messages,
    loading,
    error,
    currentActivity,
    todoItems,
    sessionNotes,
    approvals,
    pendingQuestion,
    queued,
    input,
    setInput,
    attachments,
    setAttachments,
    manualContexts,
    setManualContexts,
    chatMode,
    conversations: conversations.conversations,
    activeConversation,
    historyOpen,
    setHistoryOpen,
    modelPickerOpen,
    setModelPickerOpen,
    submit,
    stop,
    retry,
    changeMode,
    answerApproval,
    answerQuestion,
    newConversation,
    openConversation,
    deleteConversation,
    fork,
    applyModel,
    addReference,
    ...picker,
    drop,
    paste,
    setError,
    undoing,
    undoCard,
    openCardFile,
  };
}

export type PanelController = ReturnType<typeof usePanelController>;

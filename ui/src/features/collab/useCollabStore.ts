// The collaboration client of one window: the socket to the service, the host's and the
// guest's side of the room protocol, reconnection and the notification tones. The host is the
// boundary: it acts on a guest's frame only after its own checks, whatever the service let by.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { logWarn } from '../../lib/log';
import { sessionPtyDims, sessionReplay } from '../../services/terminalSessions';
import { useAppStore } from '../../store/useAppStore';
import type { AccountStatus, Unsubscribe } from '../../types/api';
import { playChatSound, playInviteSound } from './collabSound';
import {
  acceptableInput,
  closeOutcome,
  guestAcceptsBrowserUrl,
  hostAcceptsBrowserUrl,
  mergeChat,
  oneLeafLayout,
  ownWriteFlag,
  sharedKindFromLayout,
  rejoinDelay,
  writingGuest,
} from './collabRules';
import { openWindowSocket, SOCKET_OPEN, splitSocketAddress, type CollabSocket, type OpenCollabSocket } from './collabSocket';
import type {
  CollabChatMsg,
  CollabInvite,
  CollabLayout,
  CollabMember,
  CollabPaneKind,
  CollabSession,
  ConnStatus,
  SftpListing,
  SharePane,
  ShareRequest,
  SwitchQuestion,
} from './collabTypes';
import { FrameSender } from './frameSender';
import { fittedListing, frameTextsOfText } from './frameSize';
import { parseServerFrame, type CollabClientMessage, type CollabServerMessage } from './frames';
import { GuestMirrors, type MirrorSubscriber } from './guestMirrors';
import { OutputForwarder } from './outputForwarder';
import { SftpRelayGuest, type RelayProgress, type RelayReply } from './sftpRelayGuest';
import { SftpRelayHost, type HostSftp } from './sftpRelayHost';
import { RELAY_TEXTS } from './sftpRelayRules';

export const KIND_SWITCH_TIMEOUT_MS = 8000;

export const TEXTS = {
  signedOut: 'Sign in to collaborate',
  unreachable: 'Could not reach the collaboration server',
  revoked: 'Session expired. Sign in again via Settings → Account to collaborate.',
  tooMany: 'Too many open connections for this account. Close another device and try again.',
  hostLost: 'Connection lost. Share again to restart the session.',
  joinRefused: 'Session not found or ended',
  otherError: 'Collaboration error',
  expired: 'The session expired (open too long). Start a new one.',
  ended: 'The session has ended',
  notPermitted: 'Not permitted',
  switchDeclined: 'The host declined the switch',
} as const;

export interface CollabState {
  connStatus: ConnStatus;
  session: CollabSession | null;
  members: CollabMember[];
  chat: CollabChatMsg[];
  canWrite: boolean;
  invites: CollabInvite[];
  error: string | null;
  layout: CollabLayout | null;
  sftpByStream: Record<string, SftpListing>;
  ptyDimsByStream: Record<string, { cols: number; rows: number }>;
  browserUrlByStream: Record<string, string>;
  lastGuestCode: string | null;
  pendingKindSwitch: 'terminal' | 'sftp' | null;
  /** Guest: why the last switch request came to nothing. */
  switchNotice: string | null;
  /** Host: a guest asks to switch the shared pane; it waits for `answerKindSwitch`. */
  switchQuestion: SwitchQuestion | null;
}

export interface CollabActions {
  connect(): Promise<boolean>;
  share(request: ShareRequest): Promise<void>;
  retargetShare(pane: SharePane): void;
  join(code: string): Promise<void>;
  leave(): void;
  sendChat(text: string, replyTo?: { from: string; text: string }): void;
  invite(username: string): void;
  grant(connId: string, canWrite: boolean): void;
  sendInput(stream: string, data: string): void;
  requestKindSwitch(kind: 'terminal' | 'sftp'): void;
  answerKindSwitch(accept: boolean): void;
  broadcastSftpForPane(paneId: string, listing: SftpListing): void;
  broadcastBrowserUrlForPane(paneId: string, url: string): void;
  broadcastBrowserUrlAsGuest(stream: string, url: string): void;
  subscribeTerminal(stream: string, callback: MirrorSubscriber): Unsubscribe;
  sftpRpc(stream: string, op: string, args: Record<string, unknown>): Promise<RelayReply>;
  sftpDownload(stream: string, remotePath: string, onProgress?: RelayProgress): Promise<{ base64: string } | { error: string }>;
  sftpUpload(stream: string, remotePath: string, base64: string, onProgress?: RelayProgress): Promise<RelayReply>;
  dismissInvite(code: string): void;
  clearError(): void;
  clearLastGuestCode(): void;
}

export type CollabStore = CollabState & CollabActions;

/** What the store needs of the account commands. */
export interface CollabAccount {
  wsUrl(): Promise<string | null>;
  status(): Promise<AccountStatus>;
  logout(): Promise<unknown>;
}

export interface CollabDeps {
  openSocket: OpenCollabSocket;
  account: CollabAccount;
  /** Keystrokes into a shell session. */
  shellInput(sessionId: string, data: string): void;
  /** The session the workspace's pane holds now, if any. */
  paneSessionId(paneId: string): string | null;
  /** The SFTP commands a host runs for its guests. */
  sftp(): HostSftp;
}

export type SwitchKindHandler = (kind: 'terminal' | 'sftp') => void;

export interface CollabClient {
  useCollabStore: UseBoundStore<StoreApi<CollabStore>>;
  setSwitchKindHandler(handler: SwitchKindHandler | null): void;
  /** The pane id of a follow-focus share of one pane, else null. */
  sharedPaneId(): string | null;
  myUsername(): string;
}

const noSessionState = {
  session: null,
  members: [],
  chat: [],
  canWrite: false,
  layout: null,
  sftpByStream: {},
  ptyDimsByStream: {},
  browserUrlByStream: {},
  pendingKindSwitch: null,
  switchNotice: null,
  switchQuestion: null,
} satisfies Partial<CollabState>;

const retargetKey = (pane: SharePane) => [pane.paneId, pane.kind, pane.sessionId, pane.title].join(':');

export function createCollabClient(deps: CollabDeps): CollabClient {
  let socket: CollabSocket | null = null;
  let sender: FrameSender | null = null;
  let ready = false;
  let opening: Promise<boolean> | null = null;
  let settleOpen: ((ok: boolean) => void) | null = null;
  let ownUsername = 'you';
  let ownConnId: string | null = null;
  let pendingLayout: CollabLayout | null = null;
  let followFocus = false;
  let lastRetargetKey = '';
  let rejoinCode: string | null = null;
  let rejoinTimer: ReturnType<typeof setTimeout> | null = null;
  let rejoinAttempts = 0;
  // Set only when leave closes a socket itself, so that this one close is not read as a loss.
  let expectedClose = false;
  let kindSwitchTimer: ReturnType<typeof setTimeout> | null = null;
  let switchQuestionTimer: ReturnType<typeof setTimeout> | null = null;
  let switchHandler: SwitchKindHandler | null = null;
  const sharedPanes = new Map<string, { sessionId: string; kind: CollabPaneKind; root: string | null }>();
  const sftpListings = new Map<string, SftpListing>();
  const mirrors = new GuestMirrors();

  const send = (frame: CollabClientMessage) => sender?.send(frame);
  const relayGuest = new SftpRelayGuest({ isOpen: () => socket !== null && ready && socket.readyState === SOCKET_OPEN, send });
  const relayHost = new SftpRelayHost(deps.sftp, {
    send,
    sharedFolder: (stream) => {
      const pane = sharedPanes.get(stream);
      // Only a shared SFTP pane, and only while it still holds the session it was shared with.
      if (pane?.kind !== 'sftp' || deps.paneSessionId(stream) !== pane.sessionId) return null;
      return { sessionId: pane.sessionId, root: pane.root };
    },
  });
  const sharedEntry = (pane: SharePane) => ({
    sessionId: pane.sessionId,
    kind: pane.kind,
    root: pane.kind === 'sftp' ? (pane.root ?? sftpListings.get(pane.paneId)?.path ?? null) : null,
  });
  const sendTerminalText = (envelope: Extract<CollabClientMessage, { type: 'data' | 'snapshot' }>, text: string) => {
    for (const frame of frameTextsOfText(envelope, text)) sender?.sendSerialized(frame, envelope.type, envelope.stream);
  };
  const forwarder = new OutputForwarder({
    emit: (stream, text) => sendTerminalText({ type: 'data', stream, payload: '' }, text),
    waiting: (stream) => sender?.waiting(stream) ?? 0,
  });

  const useCollabStore = create<CollabStore>()((set, get) => {
    const hosting = () => get().session?.role === 'host';
    const isGuest = () => get().session?.role === 'guest';

    function stopKindSwitchTimer(): void {
      if (kindSwitchTimer !== null) clearTimeout(kindSwitchTimer);
      kindSwitchTimer = null;
    }

    function dropSwitchQuestion(): void {
      if (switchQuestionTimer !== null) clearTimeout(switchQuestionTimer);
      switchQuestionTimer = null;
      if (get().switchQuestion) set({ switchQuestion: null });
    }

    // A refusal (or no answer) tells the asker by the layout as it stands: the pane kept its kind.
    function declineSwitch(): void {
      dropSwitchQuestion();
      const layout = get().layout;
      if (hosting() && layout) send({ type: 'layout', payload: layout });
    }

    function tearDown(): void {
      forwarder.clear();
      for (const paneId of [...sftpListings.keys()]) if (!sharedPanes.has(paneId)) sftpListings.delete(paneId);
      sharedPanes.clear();
      mirrors.clear();
      relayHost.clear();
      relayGuest.endAll(RELAY_TEXTS.sessionEnded);
      pendingLayout = null;
      followFocus = false;
      lastRetargetKey = '';
      rejoinAttempts = 0;
      stopKindSwitchTimer();
      dropSwitchQuestion();
    }

    function stopRejoin(): void {
      rejoinCode = null;
      if (rejoinTimer !== null) clearTimeout(rejoinTimer);
      rejoinTimer = null;
    }

    function openSocket(): Promise<boolean> {
      if (socket && ready && socket.readyState === SOCKET_OPEN) return Promise.resolve(true);
      if (!opening) opening = startSocket().finally(() => (opening = null));
      return opening;
    }

    async function startSocket(): Promise<boolean> {
      const address = await deps.account.wsUrl().catch(() => null);
      if (!address) {
        set({ error: TEXTS.signedOut });
        return false;
      }
      const status = await deps.account.status().catch(() => null);
      ownUsername = status?.username || status?.email || 'you';
      set({ connStatus: 'connecting', error: null });
      const { address: bare, token } = splitSocketAddress(address);
      return new Promise<boolean>((resolve) => {
        settleOpen = (ok) => {
          settleOpen = null;
          resolve(ok);
        };
        let own: CollabSocket | null = null;
        const current = () => own !== null && socket === own;
        try {
          own = deps.openSocket(bare, {
            open: () => {
              if (!current()) return;
              sender = new FrameSender(own!, {
                refused: (type, bytes) => logWarn('collab', `a ${type} frame of ${bytes} bytes is too large to send`),
                drained: () => forwarder.releaseHolds(),
              });
              sender.send({ type: 'auth', token });
              set({ connStatus: 'connected' });
            },
            text: (data) => {
              if (current()) receive(data);
            },
            error: () => {
              if (!current() || ready || expectedClose) return;
              set({ error: TEXTS.unreachable });
              settleOpen?.(false);
            },
            close: (code, reason) => {
              if (current()) socketClosed(code, reason);
            },
          });
        } catch {
          set({ connStatus: 'disconnected', error: TEXTS.unreachable });
          settleOpen(false);
          return;
        }
        socket = own;
        ready = false;
      });
    }

    function socketClosed(code: number, reason: string): void {
      socket = null;
      ready = false;
      sender?.dispose();
      sender = null;
      set({ connStatus: 'disconnected' });
      settleOpen?.(false);
      if (expectedClose) {
        expectedClose = false;
        return;
      }
      const outcome = closeOutcome(code, reason);
      if (outcome !== 'other') {
        stopRejoin();
        tearDown();
        if (outcome === 'revoked') void deps.account.logout().catch(() => undefined);
        set({ ...noSessionState, lastGuestCode: null, error: outcome === 'revoked' ? TEXTS.revoked : TEXTS.tooMany });
        return;
      }
      const session = get().session;
      if (session?.role === 'guest' && rejoinCode !== null) {
        stopKindSwitchTimer();
        set({ pendingKindSwitch: null });
        const code = rejoinCode;
        const delay = rejoinDelay(rejoinAttempts);
        rejoinAttempts += 1;
        rejoinTimer = setTimeout(() => {
          rejoinTimer = null;
          if (!socket && !opening && rejoinCode === code) void joinRoom(code, true);
        }, delay);
        return;
      }
      if (session?.role === 'host') {
        tearDown();
        set({ ...noSessionState, error: TEXTS.hostLost });
      }
    }

    function receive(text: string): void {
      const frame = parseServerFrame(text);
      if (frame) handlers[frame.type](frame as never);
    }

    type Handlers = { [T in CollabServerMessage['type']]: (frame: Extract<CollabServerMessage, { type: T }>) => void };
    const handlers: Handlers = {
      ready: (frame) => {
        if (frame.username) ownUsername = frame.username;
        ownConnId = frame.connId ?? null;
        ready = true;
        rejoinAttempts = 0;
        settleOpen?.(true);
      },
      created: (frame) => {
        set({
          session: { code: frame.code, kind: frame.kind, title: frame.title, role: 'host', host: ownUsername },
          members: [],
          chat: [],
          canWrite: true,
          error: null,
          layout: pendingLayout,
        });
        if (pendingLayout) send({ type: 'layout', payload: pendingLayout });
      },
      joined: (frame) => {
        stopKindSwitchTimer();
        rejoinAttempts = 0;
        set({
          session: { code: frame.code, kind: frame.kind, title: frame.title, role: 'guest', host: frame.host },
          members: frame.members,
          chat: frame.chat,
          canWrite: ownWriteFlag(frame.members, ownConnId),
          layout: frame.layout ?? null,
          sftpByStream: {},
          ptyDimsByStream: {},
          browserUrlByStream: {},
          pendingKindSwitch: null,
          switchNotice: null,
          error: null,
        });
      },
      layout: (frame) => {
        stopKindSwitchTimer();
        const pending = get().pendingKindSwitch;
        const declined = pending !== null && frame.payload !== null && sharedKindFromLayout(frame.payload, pending) !== pending;
        set({ layout: frame.payload, pendingKindSwitch: null, ...(declined ? { switchNotice: TEXTS.switchDeclined } : {}) });
      },
      presence: (frame) => {
        const grew = frame.members.length > get().members.length;
        set({ members: frame.members, canWrite: ownWriteFlag(frame.members, ownConnId) });
        relayHost.dropGuestsExcept((guest) => writingGuest(frame.members, guest) !== null);
        const layout = get().layout ?? pendingLayout;
        if (grew && hosting() && layout) send({ type: 'layout', payload: layout });
      },
      data: (frame) => mirrors.append(frame.stream, frame.payload),
      snapshot: (frame) => {
        if (typeof frame.cols === 'number' && typeof frame.rows === 'number') {
          set({ ptyDimsByStream: { ...get().ptyDimsByStream, [frame.stream]: { cols: frame.cols, rows: frame.rows } } });
        }
        mirrors.append(frame.stream, frame.payload);
      },
      sftp: (frame) => set({ sftpByStream: { ...get().sftpByStream, [frame.stream]: frame.payload } }),
      'browser-url': (frame) => {
        if (hosting()) {
          // A guest moves the host's browser pane: a writer, on a shared browser pane, to a web page.
          const pane = sharedPanes.get(frame.stream);
          if (!writingGuest(get().members, frame.from) || pane?.kind !== 'browser' || !hostAcceptsBrowserUrl(frame.url)) return;
        } else if (!guestAcceptsBrowserUrl(frame.url)) return;
        set({ browserUrlByStream: { ...get().browserUrlByStream, [frame.stream]: frame.url } });
      },
      'request-snapshot': (frame) => {
        if (!hosting()) return;
        for (const [stream, pane] of sharedPanes) {
          if (pane.kind === 'terminal') {
            const dims = sessionPtyDims(pane.sessionId);
            const envelope = { type: 'snapshot' as const, forConnId: frame.forConnId, stream, payload: '', ...(dims ?? {}) };
            sendTerminalText(envelope, sessionReplay(pane.sessionId) ?? '');
            continue;
          }
          const listing = sftpListings.get(stream);
          if (listing) sendListing(stream, listing);
        }
      },
      input: (frame) => {
        if (!hosting() || !writingGuest(get().members, frame.from)) return;
        const pane = sharedPanes.get(frame.stream);
        // The session is the one bound at share time, and only while the pane still holds it.
        if (pane?.kind !== 'terminal' || deps.paneSessionId(frame.stream) !== pane.sessionId) return;
        if (acceptableInput(frame.payload)) deps.shellInput(pane.sessionId, frame.payload);
      },
      'switch-kind': (frame) => {
        const guest = hosting() ? writingGuest(get().members, frame.from) : null;
        if (!guest || !followFocus || !switchHandler) return;
        // The switch gives the guest a new session on the host: the host says yes first.
        dropSwitchQuestion();
        set({ switchQuestion: { from: guest.connId, username: guest.username, kind: frame.kind === 'sftp' ? 'sftp' : 'terminal' } });
        switchQuestionTimer = setTimeout(declineSwitch, KIND_SWITCH_TIMEOUT_MS);
      },
      // The grant test answers a refused request at once, so the guest does not wait for a time-out.
      'sftp-rpc': (frame) => {
        if (!hosting()) return;
        if (!writingGuest(get().members, frame.from)) {
          send({ type: 'sftp-rpc-result', forConnId: frame.from, reqId: frame.reqId, error: TEXTS.notPermitted });
          return;
        }
        void relayHost.handle(frame);
      },
      'sftp-rpc-result': (frame) => {
        if (isGuest()) relayGuest.receive(frame);
      },
      'write-changed': (frame) => set({ canWrite: frame.canWrite }),
      chat: (frame) => {
        const message: CollabChatMsg = { from: frame.from, text: frame.text, ts: frame.ts, ...(frame.replyTo ? { replyTo: frame.replyTo } : {}) };
        if (message.from !== ownUsername) playChatSound();
        set({ chat: mergeChat(get().chat, message, ownUsername) });
      },
      invite: (frame) => {
        if (get().invites.some((invite) => invite.code === frame.code)) return;
        playInviteSound();
        set({ invites: [...get().invites, { code: frame.code, kind: frame.kind, title: frame.title, from: frame.from }] });
      },
      error: (frame) => {
        if (frame.context === 'join') {
          stopRejoin();
          stopKindSwitchTimer();
          set({ ...noSessionState, lastGuestCode: null, error: frame.message || TEXTS.joinRefused });
          return;
        }
        set({ error: frame.message || TEXTS.otherError });
      },
      'room-closed': (frame) => {
        stopRejoin();
        tearDown();
        set({ ...noSessionState, lastGuestCode: null, error: frame.reason === 'session_expired' ? TEXTS.expired : TEXTS.ended });
      },
    };

    function sendListing(stream: string, listing: SftpListing): void {
      const envelope = { type: 'sftp' as const, stream };
      send({ ...envelope, payload: fittedListing(envelope, listing) });
    }

    // Follow-focus shares forward one pane at a time.
    function bindPane(pane: SharePane): void {
      forwarder.bindOnly(pane.paneId, pane.kind === 'terminal' ? pane.sessionId : null);
      sharedPanes.clear();
      sharedPanes.set(pane.paneId, sharedEntry(pane));
      pendingLayout = oneLeafLayout(pane.paneId, pane.kind, pane.title, pane.meta);
    }

    async function joinRoom(code: string, automatic: boolean): Promise<void> {
      if (!(await openSocket())) return;
      // A rejoin given up meanwhile (leave, refusal) stays given up.
      if (automatic && rejoinCode !== code) return;
      mirrors.clear();
      rejoinCode = code;
      if (!automatic) rejoinAttempts = 0;
      set({ invites: get().invites.filter((invite) => invite.code.toUpperCase() !== code), lastGuestCode: code });
      send({ type: 'join', code });
    }

    return {
      connStatus: 'disconnected',
      ...noSessionState,
      invites: [],
      error: null,
      lastGuestCode: null,

      connect: () => openSocket(),

      share: async (request) => {
        expectedClose = false;
        if (!(await openSocket())) return;
        stopRejoin();
        tearDown();
        const only = request.panes.length === 1 ? request.panes[0] : null;
        if ((request.kind === 'terminal' || request.kind === 'sftp') && only) {
          followFocus = true;
          lastRetargetKey = retargetKey(only);
          bindPane(only);
        } else {
          pendingLayout = request.layout;
          for (const pane of request.panes) {
            sharedPanes.set(pane.paneId, sharedEntry(pane));
            if (pane.kind === 'terminal') forwarder.tap(pane.paneId, pane.sessionId);
          }
        }
        send({ type: 'create', kind: request.kind, title: request.title });
      },

      retargetShare: (pane) => {
        if (!followFocus) return;
        const key = retargetKey(pane);
        if (key === lastRetargetKey) return;
        lastRetargetKey = key;
        bindPane(pane);
        const layout = pendingLayout;
        if (!hosting() || !layout) return;
        set({ layout });
        send({ type: 'layout', payload: layout });
        // After the layout frame, the pane's present state, so the guest's new view is not blank.
        queueMicrotask(() => {
          if (pane.kind === 'terminal') {
            const replay = sessionReplay(pane.sessionId);
            if (replay) sendTerminalText({ type: 'data', stream: pane.paneId, payload: '' }, replay);
            return;
          }
          const listing = sftpListings.get(pane.paneId);
          if (listing) sendListing(pane.paneId, listing);
        });
      },

      join: async (code) => {
        const wanted = code.trim().toUpperCase();
        if (!wanted) return;
        expectedClose = false;
        await joinRoom(wanted, false);
      },

      leave: () => {
        stopRejoin();
        if (socket && !ready) {
          // A socket still opening would go on to join or share: it is closed instead.
          expectedClose = true;
          socket.close(1000, 'left');
        } else send({ type: 'leave' });
        tearDown();
        set({ ...noSessionState });
      },

      sendChat: (text, replyTo) => {
        const trimmed = text.trim();
        if (!trimmed) return;
        send(replyTo ? { type: 'chat', text: trimmed, replyTo: { from: replyTo.from, text: replyTo.text } } : { type: 'chat', text: trimmed });
        const copy: CollabChatMsg = { from: ownUsername, text: trimmed, ts: Date.now(), pending: true, ...(replyTo ? { replyTo } : {}) };
        set({ chat: [...get().chat, copy] });
      },

      invite: (username) => {
        const name = username.trim();
        if (name) send({ type: 'invite', username: name });
      },

      grant: (connId, canWrite) => {
        if (!hosting()) return;
        set({ members: get().members.map((m) => (m.connId === connId ? { ...m, canWrite } : m)) });
        send({ type: 'grant', connId, canWrite });
      },

      sendInput: (stream, data) => {
        if (isGuest() && get().canWrite) send({ type: 'input', stream, payload: data });
      },

      requestKindSwitch: (kind) => {
        if (!isGuest() || !get().canWrite) return;
        stopKindSwitchTimer();
        set({ pendingKindSwitch: kind, switchNotice: null });
        send({ type: 'switch-kind', kind });
        kindSwitchTimer = setTimeout(() => {
          kindSwitchTimer = null;
          set({ pendingKindSwitch: null, switchNotice: TEXTS.switchDeclined });
        }, KIND_SWITCH_TIMEOUT_MS);
      },

      answerKindSwitch: (accept) => {
        const question = get().switchQuestion;
        if (!accept) return declineSwitch();
        dropSwitchQuestion();
        // The asker may have lost the grant while the host thought it over.
        if (question && hosting() && writingGuest(get().members, question.from)) switchHandler?.(question.kind);
      },

      broadcastSftpForPane: (paneId, listing) => {
        const files = listing.files.map(({ name, type, size }) => ({ name, type, size }));
        const kept = { path: listing.path, files };
        sftpListings.set(paneId, kept);
        if (hosting() && sharedPanes.get(paneId)?.kind === 'sftp') sendListing(paneId, kept);
      },

      broadcastBrowserUrlForPane: (paneId, url) => {
        if (!hosting() || sharedPanes.get(paneId)?.kind !== 'browser') return;
        set({ browserUrlByStream: { ...get().browserUrlByStream, [paneId]: url } });
        send({ type: 'browser-url', stream: paneId, url });
      },

      broadcastBrowserUrlAsGuest: (stream, url) => {
        if (!isGuest()) return;
        set({ browserUrlByStream: { ...get().browserUrlByStream, [stream]: url } });
        send({ type: 'browser-url', stream, url });
      },

      subscribeTerminal: (stream, callback) => mirrors.subscribe(stream, callback),
      sftpRpc: (stream, op, args) => relayGuest.rpc(stream, op, args),
      sftpDownload: (stream, remotePath, onProgress) => relayGuest.download(stream, remotePath, onProgress),
      sftpUpload: (stream, remotePath, base64, onProgress) => relayGuest.upload(stream, remotePath, base64, onProgress),

      dismissInvite: (code) => set({ invites: get().invites.filter((invite) => invite.code !== code) }),
      clearError: () => set({ error: null }),
      clearLastGuestCode: () => set({ lastGuestCode: null }),
    };
  });

  return {
    useCollabStore,
    setSwitchKindHandler: (handler) => {
      switchHandler = handler;
    },
    sharedPaneId: () => (followFocus && sharedPanes.size === 1 ? [...sharedPanes.keys()][0] : null),
    myUsername: () => ownUsername,
  };
}

/** The session a pane of the workspace holds now. */
export const workspacePaneSessionId = (paneId: string): string | null => useAppStore.getState().panes[paneId]?.sessionId ?? null;

// The window's own client: the page's WebSocket, the backend's account commands, its shells.
const windowClient = createCollabClient({
  openSocket: openWindowSocket,
  account: {
    wsUrl: () => window.api.account.wsUrl(),
    status: () => window.api.account.status(),
    logout: () => window.api.account.logout(),
  },
  shellInput: (sessionId, data) => window.api.ssh.sendInput(sessionId, data),
  paneSessionId: workspacePaneSessionId,
  sftp: () => window.api.sftp,
});

export const useCollabStore = windowClient.useCollabStore;
export const setCollabSwitchKindHandler = windowClient.setSwitchKindHandler;
export const getCollabSharedPaneId = windowClient.sharedPaneId;
export const getMyUsername = windowClient.myUsername;

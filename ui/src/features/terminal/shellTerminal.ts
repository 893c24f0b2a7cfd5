import { debugLog } from '../../lib/log';
import { hasControlCharacter, shellQuoteSingle } from '../../lib/shellWords';
import { pluginEvents } from '../../services/pluginEvents';
import {
  appendReplayBuffer,
  followShellOutput,
  isShellLive,
  onSessionOutput,
  registerLocalWriter,
  registerScreenReader,
  setSessionPtyDims,
  setShellLive,
  stopFollowingShellOutput,
} from '../../services/terminalSessions';
import { useAppStore } from '../../store/useAppStore';
import type { SessionOptions } from '../../types/api';
import { SESSION_CLOSED_NOTICE } from './reconnectSchedule';
import { shellSessionSource } from './shellSource';
import { copyText, readClipboardText } from './terminalClipboard';
import type { TerminalPreferences } from '../../model/terminalPreferences';
import { noteShellStarted, scheduleReconnect, type PaneConnection } from './terminalReconnect';
import { afterTwoFrames, TerminalView } from './terminalView';

const CWD_CHECK_DELAY_MS = 600;

export interface ShellTerminalCallbacks {
  onAtBottomChange(atBottom: boolean): void;
}

/**
 * A pane's terminal over its shell session: starts the shell or adopts the live one, follows
 * its working folder, and reconnects when it ends. The panel component owns its lifetime.
 */
export class ShellTerminal {
  readonly view: TerminalView;
  private readonly cleanups: (() => void)[] = [];
  private shellStarted = false;
  private disposed = false;
  private cancelReconnect: (() => void) | null = null;
  private cwdTimer: ReturnType<typeof setTimeout> | null = null;
  private lastPublishedCwd: string | null = null;

  constructor(
    container: HTMLElement,
    private readonly paneId: string,
    private readonly sessionId: string,
    private readonly connection: PaneConnection,
    callbacks: ShellTerminalCallbacks,
  ) {
    this.view = new TerminalView(container, {
      source: shellSessionSource(sessionId),
      prefs: this.prefs(),
      clipboard: { copy: copyText, read: readClipboardText },
      openLink: (uri) => void window.api.util.openExternal(uri),
      onAtBottomChange: callbacks.onAtBottomChange,
      onTitleChange: (title) => useAppStore.getState().setPane(paneId, { shellTitle: title || null }),
      onGridResize: (cols, rows) => setSessionPtyDims(sessionId, cols, rows),
      onSourceClosed: () => this.shellClosed(),
      logContext: { paneId, sessionId },
    });
    this.cleanups.push(registerScreenReader(sessionId, (withScrollback) => this.view.readScreen(withScrollback)));
    if (useAppStore.getState().panes[paneId]?.pendingInitialCd) {
      useAppStore.getState().setPane(paneId, { pendingInitialCd: null });
    }
    this.cleanups.push(
      onSessionOutput(sessionId, () => this.scheduleCwdCheck()),
      registerLocalWriter(sessionId, (text) => this.writeLocal(text)),
    );
  }

  private prefs(): TerminalPreferences {
    return useAppStore.getState().terminalPrefs;
  }

  private writeLocal(text: string): void {
    appendReplayBuffer(this.sessionId, text);
    this.view.writeLocal(text);
  }

  private scheduleCwdCheck(): void {
    if (this.cwdTimer !== null) clearTimeout(this.cwdTimer);
    this.cwdTimer = setTimeout(() => {
      this.cwdTimer = null;
      void this.checkCwd();
    }, CWD_CHECK_DELAY_MS);
  }

  private async checkCwd(): Promise<void> {
    let path: string | null;
    try {
      path = await window.api.ssh.getCwd(this.sessionId);
    } catch {
      return;
    }
    if (this.disposed || !path || path === this.lastPublishedCwd) return;
    this.lastPublishedCwd = path;
    const { setPane, panes } = useAppStore.getState();
    setPane(this.paneId, { workspacePath: path });
    const hostId = panes[this.paneId]?.hostId;
    if (hostId) pluginEvents.emit('terminal:directory_changed', { hostId, sessionId: this.sessionId, path });
  }

  /** Starts the session's shell, or adopts the one an earlier panel started. */
  connectionChanged(isConnected: boolean, isPaneFocused: boolean): void {
    if (!isConnected) {
      setShellLive(this.sessionId, false);
      stopFollowingShellOutput(this.sessionId);
      this.shellStarted = false;
      this.view.setLive(false);
      return;
    }
    if (isShellLive(this.sessionId)) {
      this.shellStarted = true;
      this.view.setLive(true);
      debugLog('terminal', 'reused live shell after remount', { paneId: this.paneId, sessionId: this.sessionId });
      // The remote may still have the size of the earlier view.
      this.view.scheduleSync(true);
      if (isPaneFocused) this.view.focus();
      return;
    }
    if (this.shellStarted) return;
    this.shellStarted = true;
    afterTwoFrames(() => void this.startShell());
  }

  private async startShell(): Promise<void> {
    if (this.disposed) return;
    const { sessionId, paneId } = this;
    const { cols, rows, width, height } = this.view.fitNow();
    const { panes, hosts, terminalPrefs } = useAppStore.getState();
    const host = hosts.find((h) => h.id === panes[paneId]?.hostId);
    const args: SessionOptions = {
      sessionId,
      cols,
      rows,
      width,
      height,
      termEnv: terminalPrefs.terminalEmulationType,
      agentForwarding: host?.agentForwarding ?? false,
    };
    if (terminalPrefs.localShellPath.trim()) args.localShellPath = terminalPrefs.localShellPath;
    if (host?.environmentVariables?.length) args.environmentVariables = host.environmentVariables;
    // Subscribed before the call: the first output may arrive before the reply.
    followShellOutput(sessionId);
    let reply: { ok?: boolean; error?: string };
    try {
      reply = await window.api.ssh.shell(args);
    } catch (error) {
      reply = { error: String(error) };
    }
    if (reply.error) {
      debugLog('terminal', 'shell start failed', { paneId, sessionId, error: reply.error });
      stopFollowingShellOutput(sessionId);
      this.shellStarted = false;
      return;
    }
    setShellLive(sessionId, true);
    noteShellStarted(paneId);
    this.view.setLive(true);
    debugLog('terminal', 'shell started', { paneId, sessionId, cols, rows });
    const snippet = host?.startupSnippet?.trim();
    if (snippet) window.api.ssh.sendInput(sessionId, `${snippet}\r`);
    this.view.scheduleSync(false);
    const path = useAppStore.getState().panes[paneId]?.workspacePath?.trim();
    // A path learned from the remote side is typed only quoted and free of control characters.
    if (path && !hasControlCharacter(path)) window.api.ssh.sendInput(sessionId, `cd -- ${shellQuoteSingle(path)}\n`);
    if (!this.disposed) this.view.focus();
  }

  private shellClosed(): void {
    setShellLive(this.sessionId, false);
    stopFollowingShellOutput(this.sessionId);
    this.shellStarted = false;
    useAppStore.getState().setPane(this.paneId, { shellTitle: null });
    this.view.markAtBottom();
    if (!this.prefs().autoreconnect) {
      this.writeLocal(SESSION_CLOSED_NOTICE);
      return;
    }
    this.cancelReconnect?.();
    this.cancelReconnect = scheduleReconnect(this.paneId, this.connection, (text) => this.writeLocal(text));
  }

  dispose(): void {
    this.disposed = true;
    if (this.cwdTimer !== null) clearTimeout(this.cwdTimer);
    this.cancelReconnect?.();
    this.shellStarted = false;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.view.dispose();
    useAppStore.getState().setPane(this.paneId, { shellTitle: null });
  }
}

import { Terminal, type IDisposable } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { SerializeAddon } from '@xterm/addon-serialize';
import { Unicode11Addon } from '@xterm/addon-unicode11';
import { WebLinksAddon } from '@xterm/addon-web-links';
import type { WebglAddon } from '@xterm/addon-webgl';
import { appPrompt } from '../../lib/appDialogs';
import { debugLog } from '../../lib/debugLog';
import { pluginEvents } from '../../services/pluginEvents';
import { useAppStore } from '../../store/useAppStore';
import type { SessionOptions } from '../../types/api';
import { plainScreenText } from './escapeSequences';
import { SESSION_CLOSED_NOTICE } from './reconnectSchedule';
import { ringTerminalBell } from './terminalBell';
import { copyText, readClipboardText } from './terminalClipboard';
import { createTerminalFit, type TerminalFit } from './terminalFit';
import { classifyTerminalKey, platformFromUserAgent } from './terminalKeys';
import { jetbrainsMonoLigatureJoiner } from './terminalLigatures';
import type { TerminalPreferences } from '../../model/terminalPreferences';
import { noteShellStarted, scheduleReconnect, type PaneConnection } from './terminalReconnect';
import {
  activeShellSessionIds,
  appendReplayBuffer,
  attachShellOutputView,
  followShellOutput,
  hasControlCharacter,
  sessionLocalWriters,
  sessionReplayBuffer,
  sessionScreenReaders,
  setSessionPtyDims,
  shellQuoteSingle,
  stopFollowingShellOutput,
} from './terminalSessionState';
import { OutputHold } from './outputHold';
import { applyTerminalOptions, liveTerminalOptions } from './terminalThemeHelpers';

export const TRAILING_FIT_DELAY_MS = 180;
const CWD_CHECK_DELAY_MS = 600;
const SCREEN_READER_SCROLLBACK = 200;
// Output waiting in xterm's parser beyond this holds the shell's channel back until it drains,
// so that a flood neither grows memory without bound nor delays echoes for long.
const WRITE_HIGH_WATER = 256 * 1024;
const WRITE_LOW_WATER = 64 * 1024;

export interface TerminalViewCallbacks {
  onAtBottomChange(atBottom: boolean): void;
}

function isLinux(): boolean {
  return /linux/i.test(navigator.userAgent);
}

/** Runs `callback` after two animation frames, when layout has settled; returns the cancel. */
function afterTwoFrames(callback: () => void): () => void {
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(callback);
  });
  return () => cancelAnimationFrame(frame);
}

function dims(value: number, fallback: number): number {
  return Number.isFinite(value) ? Math.floor(value) : fallback;
}

/** One terminal bound to one shell session; the panel component owns its lifetime. */
export class TerminalView {
  readonly terminal: Terminal;
  private readonly fitAddon = new FitAddon();
  private readonly search = new SearchAddon();
  private serializer: SerializeAddon | null = new SerializeAddon();
  private webgl: WebglAddon | null = null;
  private readonly fit: TerminalFit;
  private readonly joinerId: number;
  private readonly disposables: IDisposable[] = [];
  private readonly cleanups: (() => void)[] = [];
  private shellStarted = false;
  private shellReady = false;
  private disposed = false;
  private cancelReconnect: (() => void) | null = null;
  private cancelFocusFrames: (() => void) | null = null;
  private trailingFitTimer: ReturnType<typeof setTimeout> | null = null;
  private cwdTimer: ReturnType<typeof setTimeout> | null = null;
  private lastPublishedCwd: string | null = null;
  private readonly outputHold = new OutputHold(WRITE_HIGH_WATER, WRITE_LOW_WATER);
  private prefsGeneration = 0;

  constructor(
    private readonly container: HTMLElement,
    private readonly paneId: string,
    private readonly sessionId: string,
    private readonly connection: PaneConnection,
    private readonly callbacks: TerminalViewCallbacks,
  ) {
    const prefs = useAppStore.getState().terminalPrefs;
    this.terminal = new Terminal({
      ...liveTerminalOptions(prefs),
      lineHeight: 1.0,
      letterSpacing: 0,
      allowProposedApi: true,
      rescaleOverlappingGlyphs: true,
      macOptionIsMeta: true,
      scrollback: prefs.scrollbackLines,
    });
    const terminal = this.terminal;
    terminal.loadAddon(this.fitAddon);
    terminal.loadAddon(this.search);
    terminal.loadAddon(new Unicode11Addon());
    terminal.unicode.activeVersion = '11';
    terminal.loadAddon(new WebLinksAddon((_event, uri) => void window.api.util.openExternal(uri)));
    terminal.open(container);
    if (!isLinux()) this.loadWebgl();
    terminal.loadAddon(this.serializer!);
    this.joinerId = terminal.registerCharacterJoiner(jetbrainsMonoLigatureJoiner);
    sessionScreenReaders.set(sessionId, (withScrollback) => this.readScreen(withScrollback));

    this.fit = createTerminalFit({
      container: () => (this.disposed ? null : this.container),
      target: () =>
        this.disposed
          ? null
          : {
              cols: terminal.cols,
              rows: terminal.rows,
              fit: () => this.fitAddon.fit(),
              flushGlyphs: () => this.flushGlyphs(),
            },
      shellReady: () => this.shellReady,
      sendResize: (cols, rows, width, height) => window.api.ssh.resize(sessionId, cols, rows, width, height),
      sessionId,
      paneId,
    });
    this.fit.syncFit();
    setSessionPtyDims(sessionId, terminal.cols, terminal.rows);
    const replay = sessionReplayBuffer.get(sessionId);
    if (replay) terminal.write(replay);
    // The cursor shape follows the preferences, whatever the remote program asks for.
    this.disposables.push(terminal.parser.registerCsiHandler({ intermediates: ' ', final: 'q' }, () => true));
    if (useAppStore.getState().panes[paneId]?.pendingInitialCd) {
      useAppStore.getState().setPane(paneId, { pendingInitialCd: null });
    }
    this.subscribe();
    this.observeSize();
    sessionLocalWriters.set(sessionId, (text) => this.writeLocal(text));
  }

  private loadWebgl(): void {
    void import('@xterm/addon-webgl')
      .then(({ WebglAddon }) => {
        if (this.disposed) return;
        const addon = new WebglAddon();
        addon.onContextLoss(() => {
          this.webgl = null;
          addon.dispose();
          this.terminal.refresh(0, this.terminal.rows - 1);
        });
        this.terminal.loadAddon(addon);
        this.webgl = addon;
      })
      .catch(() => undefined);
  }

  private readScreen(withScrollback?: boolean): string {
    if (!this.serializer) return '';
    return plainScreenText(this.serializer.serialize({ scrollback: withScrollback ? SCREEN_READER_SCROLLBACK : 0 }));
  }

  private flushGlyphs(): void {
    this.webgl?.clearTextureAtlas();
    this.terminal.refresh(0, this.terminal.rows - 1);
  }

  private writeLocal(text: string): void {
    appendReplayBuffer(this.sessionId, text);
    this.terminal.write(text);
  }

  private prefs(): TerminalPreferences {
    return useAppStore.getState().terminalPrefs;
  }

  private subscribe(): void {
    const { terminal, sessionId } = this;
    this.disposables.push(
      terminal.onData((data) => window.api.ssh.sendInput(sessionId, data)),
      terminal.onResize(({ cols, rows }) => {
        setSessionPtyDims(sessionId, cols, rows);
        if (!this.fit.suppressResizeSyncRef.current) this.fit.syncRemotePty(false);
      }),
      terminal.onTitleChange((title) => useAppStore.getState().setPane(this.paneId, { shellTitle: title || null })),
      terminal.onScroll(() => this.reportScroll()),
      terminal.onBell(() => {
        if (this.prefs().bellSound) ringTerminalBell();
      }),
      terminal.onSelectionChange(() => {
        if (this.prefs().copyOnSelect && terminal.hasSelection()) copyText(terminal.getSelection());
      }),
    );
    terminal.attachCustomKeyEventHandler((event) => this.handleKey(event));
    this.cleanups.push(attachShellOutputView(sessionId, (chunk) => this.showOutput(chunk)));
    this.cleanups.push(window.api.ssh.onShellClosed(sessionId, () => this.shellClosed()));
  }

  private showOutput(chunk: string): Promise<void> | undefined {
    this.terminal.write(chunk, () => this.outputHold.parsed(chunk.length));
    this.scheduleCwdCheck();
    return this.outputHold.added(chunk.length);
  }

  private reportScroll(): void {
    const buffer = this.terminal.buffer.active;
    this.callbacks.onAtBottomChange(buffer.viewportY >= buffer.baseY);
  }

  private handleKey(event: KeyboardEvent): boolean {
    const platform = platformFromUserAgent(navigator.userAgent);
    const action = classifyTerminalKey(event, platform, this.prefs().backspaceKey, this.terminal.hasSelection());
    switch (action) {
      case 'terminal':
        return true;
      case 'app-shortcut':
        return false;
      case 'backspace-bs':
        event.preventDefault();
        window.api.ssh.sendInput(this.sessionId, '\x08');
        return false;
      case 'copy':
        event.preventDefault();
        this.copySelection();
        return false;
      case 'paste':
        event.preventDefault();
        void this.paste();
        return false;
      case 'find':
        event.preventDefault();
        void this.find();
        return false;
    }
  }

  private async find(): Promise<void> {
    const query = await appPrompt('Find in terminal');
    if (query && !this.disposed) this.search.findNext(query, { incremental: false, caseSensitive: false, regex: false });
  }

  copySelection(): void {
    if (this.terminal.hasSelection()) copyText(this.terminal.getSelection());
  }

  async paste(): Promise<void> {
    const text = await readClipboardText();
    if (text && !this.disposed) this.terminal.paste(text);
  }

  selectAll(): void {
    this.terminal.selectAll();
  }

  focus(): void {
    this.terminal.focus();
  }

  scrollToBottom(): void {
    this.terminal.scrollToBottom();
    this.callbacks.onAtBottomChange(true);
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

  private observeSize(): void {
    const onSizeChange = () => {
      this.fit.scheduleFit(true);
      if (this.trailingFitTimer !== null) clearTimeout(this.trailingFitTimer);
      this.trailingFitTimer = setTimeout(() => {
        this.trailingFitTimer = null;
        this.fit.scheduleFit(true, true);
        this.fit.scheduleFinalFitRetries();
      }, TRAILING_FIT_DELAY_MS);
    };
    if (typeof ResizeObserver !== 'undefined') {
      const observer = new ResizeObserver(onSizeChange);
      observer.observe(this.container);
      this.cleanups.push(() => observer.disconnect());
    }
    window.addEventListener('resize', onSizeChange);
    this.cleanups.push(() => window.removeEventListener('resize', onSizeChange));

    if (typeof IntersectionObserver !== 'undefined') {
      let cancelFrames: (() => void) | null = null;
      const observer = new IntersectionObserver(
        (entries) => {
          if (!entries.some((entry) => entry.isIntersecting)) return;
          cancelFrames?.();
          cancelFrames = afterTwoFrames(() => this.fit.scheduleFit(true));
        },
        { threshold: 0.1 },
      );
      observer.observe(this.container);
      this.cleanups.push(() => {
        observer.disconnect();
        cancelFrames?.();
      });
    }

    const onVisibility = () => {
      if (document.visibilityState === 'visible') this.fit.scheduleFit(true);
    };
    document.addEventListener('visibilitychange', onVisibility);
    this.cleanups.push(() => document.removeEventListener('visibilitychange', onVisibility));

    if (typeof window.matchMedia === 'function') {
      const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
      const onRatio = () => this.fit.scheduleFit(true, true);
      query.addEventListener?.('change', onRatio);
      this.cleanups.push(() => query.removeEventListener?.('change', onRatio));
    }
  }

  /** Applies the preferences to the live terminal, and again once their font has loaded. */
  applyPreferences(prefs: TerminalPreferences): void {
    const generation = ++this.prefsGeneration;
    applyTerminalOptions(this.terminal, prefs);
    this.flushAndFit();
    const family = prefs.fontFamily.split(',')[0].trim();
    const fonts = document.fonts as FontFaceSet | undefined;
    fonts
      ?.load(`${prefs.fontSize}px ${family}`)
      .then(() => {
        if (!this.disposed && generation === this.prefsGeneration) this.flushAndFit();
      })
      .catch(() => undefined);
  }

  private flushAndFit(): void {
    this.flushGlyphs();
    this.fit.scheduleFit(true, true);
  }

  paneFocused(focused: boolean): void {
    this.cancelFocusFrames?.();
    this.cancelFocusFrames = null;
    if (!focused) return;
    debugLog('terminal', 'pane focused', { paneId: this.paneId, sessionId: this.sessionId });
    this.cancelFocusFrames = afterTwoFrames(() => {
      this.cancelFocusFrames = null;
      this.fit.scheduleFit(true);
      this.terminal.focus();
    });
  }

  /** Starts the session's shell, or adopts the one an earlier panel started. */
  connectionChanged(isConnected: boolean, isPaneFocused: boolean): void {
    if (!isConnected) {
      activeShellSessionIds.delete(this.sessionId);
      stopFollowingShellOutput(this.sessionId);
      this.shellStarted = false;
      this.shellReady = false;
      return;
    }
    if (activeShellSessionIds.has(this.sessionId)) {
      this.shellStarted = true;
      this.shellReady = true;
      debugLog('terminal', 'reused live shell after remount', { paneId: this.paneId, sessionId: this.sessionId });
      // The remote may still have the size of the earlier view.
      this.fit.scheduleFit(true, true);
      if (isPaneFocused) this.terminal.focus();
      return;
    }
    if (this.shellStarted) return;
    this.shellStarted = true;
    afterTwoFrames(() => void this.startShell());
  }

  private async startShell(): Promise<void> {
    if (this.disposed) return;
    const { terminal, sessionId, paneId } = this;
    this.fit.syncFit();
    const { cols, rows } = terminal;
    const width = dims(this.container.clientWidth, cols * 8);
    const height = dims(this.container.clientHeight, rows * 16);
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
    activeShellSessionIds.add(sessionId);
    noteShellStarted(paneId);
    this.shellReady = true;
    debugLog('terminal', 'shell started', { paneId, sessionId, cols, rows });
    const snippet = host?.startupSnippet?.trim();
    if (snippet) window.api.ssh.sendInput(sessionId, `${snippet}\r`);
    this.fit.scheduleFit(true, false);
    const path = useAppStore.getState().panes[paneId]?.workspacePath?.trim();
    // A path learned from the remote side is typed only quoted and free of control characters.
    if (path && !hasControlCharacter(path)) window.api.ssh.sendInput(sessionId, `cd -- ${shellQuoteSingle(path)}\n`);
    if (!this.disposed) terminal.focus();
  }

  private shellClosed(): void {
    activeShellSessionIds.delete(this.sessionId);
    stopFollowingShellOutput(this.sessionId);
    this.shellStarted = false;
    this.shellReady = false;
    useAppStore.getState().setPane(this.paneId, { shellTitle: null });
    this.callbacks.onAtBottomChange(true);
    if (!this.prefs().autoreconnect) {
      this.writeLocal(SESSION_CLOSED_NOTICE);
      return;
    }
    this.cancelReconnect?.();
    this.cancelReconnect = scheduleReconnect(this.paneId, this.connection, (text) => this.writeLocal(text));
  }

  dispose(): void {
    this.disposed = true;
    this.fit.resetFitState();
    this.cancelFocusFrames?.();
    if (this.trailingFitTimer !== null) clearTimeout(this.trailingFitTimer);
    if (this.cwdTimer !== null) clearTimeout(this.cwdTimer);
    this.cancelReconnect?.();
    this.shellStarted = false;
    this.shellReady = false;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    for (const disposable of this.disposables.splice(0)) disposable.dispose();
    // The channel must not stay held back by a view that is gone.
    this.outputHold.letGo();
    if (sessionLocalWriters.get(this.sessionId)) sessionLocalWriters.delete(this.sessionId);
    sessionScreenReaders.delete(this.sessionId);
    useAppStore.getState().setPane(this.paneId, { shellTitle: null });
    try {
      this.terminal.deregisterCharacterJoiner(this.joinerId);
    } catch {
      // Already gone with the renderer.
    }
    this.webgl = null;
    this.serializer = null;
    try {
      this.terminal.dispose();
    } catch (error) {
      debugLog('terminal', 'dispose failed', { paneId: this.paneId, sessionId: this.sessionId, error: String(error) });
    }
  }
}

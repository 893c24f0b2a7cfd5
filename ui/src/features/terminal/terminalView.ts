import { Terminal, type IDisposable } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { SerializeAddon } from '@xterm/addon-serialize';
import { Unicode11Addon } from '@xterm/addon-unicode11';
import { WebLinksAddon } from '@xterm/addon-web-links';
import type { WebglAddon } from '@xterm/addon-webgl';
import { appPrompt } from '../../lib/appDialogs';
import { debugLog } from '../../lib/log';
import { plainScreenText } from '../../lib/escapeSequences';
import type { TerminalSource } from '../../types/terminalSource';
import { ringTerminalBell } from './terminalBell';
import { createTerminalFit, type TerminalFit } from './terminalFit';
import { classifyTerminalKey, platformFromUserAgent } from './terminalKeys';
import { jetbrainsMonoLigatureJoiner } from './terminalLigatures';
import type { TerminalPreferences } from '../../model/terminalPreferences';
import { OutputFeed } from './outputFeed';
import { applyTerminalOptions, liveTerminalOptions } from './terminalThemeHelpers';

export const TRAILING_FIT_DELAY_MS = 180;
const SCREEN_READER_SCROLLBACK = 200;

export interface TerminalClipboard {
  copy(text: string): void;
  read(): Promise<string>;
}

/** What the owner of a view gives it; the view itself knows no session, store or bridge. */
export interface TerminalViewOptions {
  source: TerminalSource;
  prefs: TerminalPreferences;
  clipboard: TerminalClipboard;
  openLink(uri: string): void;
  onAtBottomChange(atBottom: boolean): void;
  onTitleChange(title: string): void;
  /** The grid has a new size (also called once it has its first). */
  onGridResize(cols: number, rows: number): void;
  onSourceClosed(): void;
  /** Names the view in debug lines. */
  logContext: { paneId: string; sessionId: string };
}

export interface GridSize {
  cols: number;
  rows: number;
  width: number;
  height: number;
}

function isLinux(): boolean {
  return /linux/i.test(navigator.userAgent);
}

/** Runs `callback` after two animation frames, when layout has settled; returns the cancel. */
export function afterTwoFrames(callback: () => void): () => void {
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(callback);
  });
  return () => cancelAnimationFrame(frame);
}

function dims(value: number, fallback: number): number {
  return Number.isFinite(value) ? Math.floor(value) : fallback;
}

/** One terminal over one source; its owner decides when the source is live. */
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
  private live = false;
  private disposed = false;
  // Last told to the owner: xterm.js reports a scroll for every line a flood adds.
  private atBottom = true;
  private prefs: TerminalPreferences;
  private cancelFocusFrames: (() => void) | null = null;
  private trailingFitTimer: ReturnType<typeof setTimeout> | null = null;
  // Output and local text in one order; a flood waiting beyond a few slices holds the shell's
  // channel, so it neither grows memory without bound nor delays echoes for long.
  private readonly feed: OutputFeed;
  private prefsGeneration = 0;

  constructor(
    private readonly container: HTMLElement,
    private readonly options: TerminalViewOptions,
  ) {
    const { prefs, source, logContext } = options;
    this.prefs = prefs;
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
    this.feed = new OutputFeed((text, done) => terminal.write(text, done));
    terminal.loadAddon(this.fitAddon);
    terminal.loadAddon(this.search);
    terminal.loadAddon(new Unicode11Addon());
    terminal.unicode.activeVersion = '11';
    terminal.loadAddon(new WebLinksAddon((_event, uri) => options.openLink(uri)));
    terminal.open(container);
    if (!isLinux()) this.loadWebgl();
    terminal.loadAddon(this.serializer!);
    this.joinerId = terminal.registerCharacterJoiner(jetbrainsMonoLigatureJoiner);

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
      shellReady: () => this.live,
      sendResize: (cols, rows, width, height) => source.resize(cols, rows, width, height),
      ...logContext,
    });
    this.fit.syncFit();
    options.onGridResize(terminal.cols, terminal.rows);
    // The cursor shape follows the preferences, whatever the remote program asks for.
    this.disposables.push(terminal.parser.registerCsiHandler({ intermediates: ' ', final: 'q' }, () => true));
    this.subscribe();
    this.observeSize();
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

  /** The text on the screen, with some scrollback when asked. */
  readScreen(withScrollback?: boolean): string {
    if (!this.serializer) return '';
    return plainScreenText(this.serializer.serialize({ scrollback: withScrollback ? SCREEN_READER_SCROLLBACK : 0 }));
  }

  private flushGlyphs(): void {
    this.webgl?.clearTextureAtlas();
    this.terminal.refresh(0, this.terminal.rows - 1);
  }

  /** Shows text that did not come from the source (notices, echoes), without sending it anywhere. */
  writeLocal(text: string): void {
    void this.feed.push(text);
  }

  private subscribe(): void {
    const { terminal, options } = this;
    const { source } = options;
    this.disposables.push(
      terminal.onData((data) => source.write(data)),
      terminal.onResize(({ cols, rows }) => {
        options.onGridResize(cols, rows);
        if (!this.fit.suppressResizeSyncRef.current) this.fit.syncRemotePty(false);
      }),
      terminal.onTitleChange((title) => options.onTitleChange(title)),
      terminal.onScroll(() => this.reportScroll()),
      terminal.onBell(() => {
        if (this.prefs.bellSound) ringTerminalBell();
      }),
      terminal.onSelectionChange(() => {
        if (this.prefs.copyOnSelect && terminal.hasSelection()) options.clipboard.copy(terminal.getSelection());
      }),
    );
    terminal.attachCustomKeyEventHandler((event) => this.handleKey(event));
    this.cleanups.push(source.output((chunk) => this.showOutput(chunk)));
    this.cleanups.push(
      source.closed(() => {
        this.live = false;
        options.onSourceClosed();
      }),
    );
  }

  private showOutput(chunk: string): Promise<void> | undefined {
    return this.feed.push(chunk);
  }

  private reportScroll(): void {
    const buffer = this.terminal.buffer.active;
    const atBottom = buffer.viewportY >= buffer.baseY;
    if (atBottom !== this.atBottom) this.tellAtBottom(atBottom);
  }

  private tellAtBottom(atBottom: boolean): void {
    this.atBottom = atBottom;
    this.options.onAtBottomChange(atBottom);
  }

  /** Hides the way back to the bottom, as when the session is gone. */
  markAtBottom(): void {
    this.tellAtBottom(true);
  }

  private handleKey(event: KeyboardEvent): boolean {
    const platform = platformFromUserAgent(navigator.userAgent);
    const action = classifyTerminalKey(event, platform, this.prefs.backspaceKey, this.terminal.hasSelection());
    switch (action) {
      case 'terminal':
        return true;
      case 'app-shortcut':
        return false;
      case 'backspace-bs':
        event.preventDefault();
        this.options.source.write('\x08');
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
    if (this.terminal.hasSelection()) this.options.clipboard.copy(this.terminal.getSelection());
  }

  async paste(): Promise<void> {
    const text = await this.options.clipboard.read();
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
    this.tellAtBottom(true);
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
    this.prefs = prefs;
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
    debugLog('terminal', 'pane focused', this.options.logContext);
    this.cancelFocusFrames = afterTwoFrames(() => {
      this.cancelFocusFrames = null;
      this.fit.scheduleFit(true);
      this.terminal.focus();
    });
  }

  /** Whether the source takes resizes now. */
  setLive(live: boolean): void {
    this.live = live;
  }

  /** Fits the grid to the container now and gives its size, as a new source is started with. */
  fitNow(): GridSize {
    this.fit.syncFit();
    const { cols, rows } = this.terminal;
    return { cols, rows, width: dims(this.container.clientWidth, cols * 8), height: dims(this.container.clientHeight, rows * 16) };
  }

  /** Fits on the next frame and tells the source the size, even when unchanged when `force`. */
  scheduleSync(force: boolean): void {
    this.fit.scheduleFit(true, force);
  }

  dispose(): void {
    this.disposed = true;
    this.fit.resetFitState();
    this.cancelFocusFrames?.();
    if (this.trailingFitTimer !== null) clearTimeout(this.trailingFitTimer);
    this.live = false;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    for (const disposable of this.disposables.splice(0)) disposable.dispose();
    // The channel must not stay held back by a view that is gone.
    this.feed.stop();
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
      debugLog('terminal', 'dispose failed', { ...this.options.logContext, error: String(error) });
    }
  }
}

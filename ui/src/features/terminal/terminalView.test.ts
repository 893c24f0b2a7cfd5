import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMatchMedia } from '../../test/matchMedia';
import type { TerminalOutputListener, TerminalSource } from '../../types/terminalSource';
import { DEFAULT_TERMINAL_PREFS } from '../../model/terminalPreferences';
import { TerminalView } from './terminalView';

// A source held in the test: what the view typed, the sizes it sent, and output pushed at will.
function memorySource(kept = '') {
  const typed: string[] = [];
  const sizes: number[][] = [];
  let listener: TerminalOutputListener | null = null;
  let close: (() => void) | null = null;
  const source: TerminalSource = {
    write: (data) => void typed.push(data),
    resize: (...size) => void sizes.push(size),
    output: (next) => {
      listener = next;
      if (kept) void next(kept);
      return () => (listener = null);
    },
    closed: (callback) => {
      close = callback;
      return () => (close = null);
    },
  };
  return { source, typed, sizes, push: (chunk: string) => listener?.(chunk), end: () => close?.(), listening: () => listener !== null };
}

function mount(source: TerminalSource, overrides: { read?: () => Promise<string> } = {}) {
  const container = document.createElement('div');
  document.body.append(container);
  const calls = { closed: 0, titles: [] as string[], grid: [] as number[][], atBottom: [] as boolean[] };
  const view = new TerminalView(container, {
    source,
    prefs: { ...DEFAULT_TERMINAL_PREFS },
    clipboard: { copy: () => undefined, read: overrides.read ?? (async () => '') },
    openLink: () => undefined,
    onAtBottomChange: (atBottom) => void calls.atBottom.push(atBottom),
    onTitleChange: (title) => void calls.titles.push(title),
    onGridResize: (cols, rows) => void calls.grid.push([cols, rows]),
    onSourceClosed: () => void (calls.closed += 1),
    logContext: { paneId: 'p', sessionId: 's' },
  });
  return { view, calls };
}

async function frames() {
  await vi.advanceTimersByTimeAsync(100);
}

beforeEach(() => {
  installMatchMedia();
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(640);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(384);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe('TerminalView over a source', () => {
  it('shows what the source held and what it sends, and writes local text without sending it', async () => {
    const s = memorySource('kept line\r\n');
    const { view, calls } = mount(s.source);
    s.push('live \x1b]0;build box\x07line');
    view.writeLocal('\r\n[notice]');
    await frames();
    expect(view.readScreen()).toContain('kept line\nlive line\n[notice]');
    expect(calls.titles).toEqual(['build box']);
    expect(s.typed).toEqual([]);
    view.dispose();
    expect(s.listening()).toBe(false);
  });

  it('tells its owner about the bottom when asked to go there, not for every line of output', async () => {
    const s = memorySource();
    const { view, calls } = mount(s.source);
    s.push('line\r\n'.repeat(200));
    await frames();
    expect(view.terminal.buffer.active.baseY).toBeGreaterThan(0);
    expect(calls.atBottom).toEqual([]);
    view.scrollToBottom();
    view.markAtBottom();
    expect(calls.atBottom).toEqual([true, true]);
    view.dispose();
  });

  it('types pastes into the source', async () => {
    const s = memorySource();
    const { view } = mount(s.source, { read: async () => 'ls -la' });
    await view.paste();
    expect(s.typed.join('')).toContain('ls -la');
    view.dispose();
  });

  it('sends its size only while the source is live, and a forced sync even when unchanged', async () => {
    const s = memorySource();
    const { view, calls } = mount(s.source);
    expect(calls.grid).toHaveLength(1);
    view.scheduleSync(true);
    await frames();
    expect(s.sizes).toEqual([]);
    view.setLive(true);
    view.scheduleSync(true);
    await frames();
    expect(s.sizes).toHaveLength(1);
    expect(s.sizes[0].slice(2)).toEqual([640, 384]);
    view.dispose();
  });

  it('stops sending sizes once the source has ended, and tells its owner', async () => {
    const s = memorySource();
    const { view, calls } = mount(s.source);
    view.setLive(true);
    s.end();
    view.scheduleSync(true);
    await frames();
    expect(calls.closed).toBe(1);
    expect(s.sizes).toEqual([]);
    view.dispose();
  });

  it('holds the source back while a flood waits in the parser, and lets it go when disposed', async () => {
    const s = memorySource();
    const { view } = mount(s.source);
    const flood = 'y'.repeat(64 * 1024);
    const holds = Array.from({ length: 6 }, () => s.push(flood));
    expect(holds.slice(0, 4).every((hold) => hold === undefined)).toBe(true);
    expect(holds[4]).toBeInstanceOf(Promise);
    expect(holds[5]).toBe(holds[4]);
    view.dispose();
    await expect(holds[4]).resolves.toBeUndefined();
  });
});

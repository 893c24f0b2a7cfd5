export interface PerfHudHandle {
  /** Shows or hides the overlay; measuring goes on. */
  toggle(): void;
  /** Ends measuring and removes the overlay and the handle. */
  stop(): void;
}

const JANK_FRAME_MS = 16.7;
const WINDOW_MS = 1000;

interface FrameWindow {
  start: number;
  last: number;
  frames: number;
  sum: number;
  worst: number;
  janky: number;
  longTasks: number;
}

interface HeapInfo {
  usedJSHeapSize: number;
}

function createOverlay(): HTMLDivElement {
  const el = document.createElement('div');
  el.setAttribute('aria-hidden', 'true');
  Object.assign(el.style, {
    position: 'fixed',
    top: '8px',
    left: '8px',
    zIndex: '2147483647',
    font: '11px/1.45 ui-monospace, Menlo, monospace',
    color: '#b9f3fb',
    background: 'rgba(9,10,12,0.82)',
    border: '1px solid rgba(56,217,236,0.28)',
    borderRadius: '8px',
    padding: '6px 9px',
    minWidth: '172px',
    whiteSpace: 'pre',
    pointerEvents: 'none',
    boxShadow: '0 6px 20px rgba(0,0,0,0.35)',
  } satisfies Partial<CSSStyleDeclaration>);
  return el;
}

function borderColour(fps: number): string {
  if (fps >= 55) return 'rgba(56,217,236,0.28)';
  if (fps >= 40) return 'rgba(245,191,66,0.6)';
  return 'rgba(255,95,87,0.7)';
}

/** Null where the engine cannot report long tasks; some accept the type and never report one. */
function observeLongTasks(onTask: () => void): PerformanceObserver | null {
  try {
    if (!PerformanceObserver.supportedEntryTypes?.includes('longtask')) return null;
    const observer = new PerformanceObserver((list) => {
      for (let i = 0; i < list.getEntries().length; i++) onTask();
    });
    observer.observe({ entryTypes: ['longtask'] });
    return observer;
  } catch {
    return null;
  }
}

function reportText(w: FrameWindow, now: number, longTasksObserved: boolean): string {
  const seconds = (now - w.start) / 1000;
  const fps = w.frames / seconds;
  const average = w.frames > 0 ? w.sum / w.frames : 0;
  const jank = w.frames > 0 ? (w.janky / w.frames) * 100 : 0;
  const lines = [
    `fps   ${Math.round(fps)}`,
    `frame ${average.toFixed(1)} / ${Math.round(w.worst)} ms`,
    `jank  ${Math.round(jank)}%`,
  ];
  if (longTasksObserved) lines.push(`long  ${w.longTasks}/s`);
  const heap = (performance as Performance & { memory?: HeapInfo }).memory;
  if (heap) lines.push(`heap  ${Math.round(heap.usedJSHeapSize / 1048576)} MB`);
  return lines.join('\n');
}

/** Shows a frame-rate overlay measured inside the real web view; one per page. */
export function installPerfHud(): PerfHudHandle {
  if (window.__perfHud) return window.__perfHud;

  const overlay = createOverlay();
  document.body.appendChild(overlay);
  const startedAt = performance.now();
  const w: FrameWindow = { start: startedAt, last: startedAt, frames: 0, sum: 0, worst: 0, janky: 0, longTasks: 0 };
  const observer = observeLongTasks(() => {
    w.longTasks += 1;
  });
  let frame = 0;

  const tick = (now: number) => {
    const delta = now - w.last;
    w.last = now;
    w.sum += delta;
    w.frames += 1;
    if (delta > w.worst) w.worst = delta;
    if (delta > JANK_FRAME_MS) w.janky += 1;
    if (now - w.start >= WINDOW_MS) {
      const fps = w.frames / ((now - w.start) / 1000);
      overlay.textContent = reportText(w, now, observer !== null);
      overlay.style.borderColor = borderColour(fps);
      Object.assign(w, { start: now, frames: 0, sum: 0, worst: 0, janky: 0, longTasks: 0 });
    }
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);

  const handle: PerfHudHandle = {
    toggle() {
      overlay.style.display = overlay.style.display === 'none' ? '' : 'none';
    },
    stop() {
      cancelAnimationFrame(frame);
      observer?.disconnect();
      overlay.remove();
      delete window.__perfHud;
    },
  };
  window.__perfHud = handle;
  return handle;
}

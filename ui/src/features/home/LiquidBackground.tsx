import { useEffect, useRef, useState } from 'react';
import { backingSize } from './liquidBackdrop';
import type { BackdropRequest } from './liquidBackdrop.worker';

/**
 * A still picture: drawn once, and again only when its box changes size. It is shown as the
 * box's background, not as a canvas: the web view composites a canvas as a layer of its own at
 * every frame of the page (a streaming reply beside it paid some 15 ms a frame for it). A worker
 * draws and encodes it, and ends with its picture: kept alive, its idle heap stayed some 8 MiB.
 */
export function LiquidBackground() {
  const box = useRef<HTMLDivElement>(null);
  const [picture, setPicture] = useState<string | null>(null);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof Worker === 'undefined' || typeof OffscreenCanvas === 'undefined') return;
    // Each visit composes the orbs a little differently.
    const t = Math.random() * 1000;
    let shown: string | null = null;
    let asked = '';
    // One picture at a time: sizes that came while one was drawn give way to the newest.
    let painter: Worker | null = null;
    let waiting: BackdropRequest | null = null;
    const ask = (request: BackdropRequest) => {
      const worker = new Worker(new URL('./liquidBackdrop.worker.ts', import.meta.url), { type: 'module' });
      worker.onmessage = (event: MessageEvent<Blob>) => {
        worker.terminate();
        painter = null;
        if (shown) URL.revokeObjectURL(shown);
        shown = URL.createObjectURL(event.data);
        setPicture(shown);
        if (waiting) ask(waiting);
        waiting = null;
      };
      worker.postMessage(request);
      painter = worker;
    };
    const draw = () => {
      const { width, height } = backingSize(el.clientWidth, el.clientHeight);
      if (asked === `${width}x${height}`) return;
      asked = `${width}x${height}`;
      if (painter) waiting = { t, width, height };
      else ask({ t, width, height });
    };
    draw();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(draw);
    observer?.observe(el);
    return () => {
      observer?.disconnect();
      painter?.terminate();
      if (shown) URL.revokeObjectURL(shown);
    };
  }, []);
  return <div ref={box} className="os-desktop__liquid-canvas" style={picture ? { backgroundImage: `url(${picture})` } : undefined} aria-hidden="true" />;
}

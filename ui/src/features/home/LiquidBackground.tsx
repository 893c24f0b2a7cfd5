import { useEffect, useRef } from 'react';
import { backingSize, drawBackdrop } from './liquidBackdrop';

/** A still picture: drawn once, and again only when the canvas changes size. */
export function LiquidBackground() {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    // Each visit composes the orbs a little differently.
    const t = Math.random() * 1000;
    const draw = () => {
      const { width, height } = backingSize(el.clientWidth, el.clientHeight);
      if (el.width !== width) el.width = width;
      if (el.height !== height) el.height = height;
      const context = el.getContext('2d');
      if (context) drawBackdrop(context, t, width, height);
    };
    draw();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(draw);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return <canvas ref={canvas} className="os-desktop__liquid-canvas" aria-hidden="true" />;
}

// The home screen's backdrop: six soft colour orbs drawn once into a small blurred canvas.

export interface Orb {
  bx: number; by: number; r: number;
  ax: number; ay: number; px: number; py: number; sx: number; sy: number;
  h: number; s: number; l: number; a: number; yr: number;
}

const orb = (...v: number[]): Orb => {
  const [bx, by, r, ax, ay, px, py, sx, sy, h, s, l, a, yr] = v;
  return { bx, by, r, ax, ay, px, py, sx, sy, h, s, l, a, yr };
};

export const ORBS: readonly Orb[] = [
  orb(0.18, 0.22, 0.52, 0.09, 0.07, 0.0, 1.4, 0.00038, 0.00031, 188, 65, 44, 0.18, 0.68), // large upper-left mass
  orb(0.72, 0.55, 0.44, 0.08, 0.09, 2.1, 0.6, 0.00026, 0.00041, 192, 60, 40, 0.14, 0.75), // centre-right glow
  orb(0.48, 0.42, 0.68, 0.05, 0.05, 1.0, 2.5, 0.00019, 0.00023, 182, 55, 36, 0.1, 0.6), // diffuse centre haze
  orb(0.78, 0.14, 0.2, 0.06, 0.08, 3.3, 1.9, 0.00055, 0.00047, 196, 75, 50, 0.2, 0.9), // small bright accent upper-right
  orb(0.1, 0.8, 0.36, 0.07, 0.06, 4.2, 0.2, 0.00033, 0.00028, 178, 52, 38, 0.13, 0.7), // lower-left bleed
  orb(0.5, 0.88, 0.4, 0.1, 0.04, 0.8, 3.1, 0.00022, 0.0003, 185, 58, 36, 0.12, 0.55), // bottom-centre mass
];

const MAX_BACKING_SIDE = 480;

/** Backing pixels for a displayed size: the longer side at most 480, never below 1. */
export function backingSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, MAX_BACKING_SIDE / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export function blurPixels(backingWidth: number): number {
  return Math.max(2, Math.round(backingWidth * 0.04));
}

export interface OrbShape {
  x: number; y: number; rx: number; ry: number; radius: number;
  stops: [number, string][];
}

/** Where an orb lies at time t on a canvas of that size, with its gradient. */
export function orbShape(o: Orb, t: number, width: number, height: number): OrbShape {
  const x = (o.bx + Math.sin(t * o.sx + o.px) * o.ax) * width;
  const y = (o.by + Math.sin(t * o.sy + o.py) * o.ay) * height;
  const rx = o.r * Math.min(width, height);
  const pulse = 1 + Math.sin(t * o.sx * 0.7 + o.px * 1.3) * 0.08;
  const hsla = (s: number, l: number, a: number) => `hsla(${o.h}, ${s}%, ${l}%, ${a})`;
  return {
    x, y, rx, ry: rx * o.yr, radius: rx * pulse,
    stops: [
      [0, hsla(o.s, o.l, o.a)],
      [0.35, hsla(o.s, o.l - 4, o.a * 0.55)],
      [0.7, hsla(o.s - 10, o.l - 8, o.a * 0.18)],
      [1, hsla(o.s, o.l, 0)],
    ],
  };
}

export function drawBackdrop(context: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D, t: number, width: number, height: number): void {
  if (width === 0 || height === 0) return;
  context.clearRect(0, 0, width, height);
  context.filter = `blur(${blurPixels(width)}px)`;
  for (const o of ORBS) {
    const shape = orbShape(o, t, width, height);
    const squash = shape.ry / shape.rx;
    // The gradient is drawn about the orb's centre with the vertical axis squashed: an ellipse.
    context.save();
    context.translate(shape.x, shape.y);
    context.scale(1, squash);
    const gradient = context.createRadialGradient(0, 0, 0, 0, 0, shape.radius);
    for (const [at, colour] of shape.stops) gradient.addColorStop(at, colour);
    context.fillStyle = gradient;
    context.fillRect(-shape.x, -shape.y / squash, width, height / squash);
    context.restore();
  }
}

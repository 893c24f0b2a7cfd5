import { describe, expect, it } from 'vitest';
import { GuestMirrors } from './guestMirrors';
import { relaySource } from './relaySource';

function setup(mayType: boolean, grid?: { cols: number; rows: number }) {
  const mirrors = new GuestMirrors();
  const sent: string[] = [];
  const grids: string[] = [];
  const source = relaySource('p1', {
    subscribe: (stream, callback) => mirrors.subscribe(stream, callback),
    mayType: () => mayType,
    sendInput: (stream, data) => sent.push(`${stream}:${data}`),
    hostGrid: () => grid,
    resizeGrid: (cols, rows) => grids.push(`${cols}x${rows}`),
  });
  return { mirrors, sent, grids, source };
}

describe('a mirror over the relay', () => {
  it('sends keys only while the guest may type, never the terminal\'s replies or its size', () => {
    const writer = setup(true);
    for (const data of ['l', '\x1b[?1;2c', '\x1b[24;80R', 's\r']) writer.source.write(data);
    writer.source.resize(100, 30, 800, 600);
    expect(writer.sent).toEqual(['p1:l', 'p1:s\r']);
    const viewer = setup(false);
    viewer.source.write('ls\r');
    expect(viewer.sent).toEqual([]);
  });

  it('shows what was kept first, then live output, sized to the host once', () => {
    const { mirrors, grids, source } = setup(true, { cols: 120, rows: 40 });
    mirrors.append('p1', 'before ');
    const shown: string[] = [];
    const stop = source.output((chunk) => void shown.push(chunk));
    mirrors.append('p1', 'after');
    mirrors.append('p2', 'elsewhere');
    stop();
    mirrors.append('p1', 'gone');
    expect(shown.join('')).toBe('before after');
    expect(grids).toEqual(['120x40']);
  });
});

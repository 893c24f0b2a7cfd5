import { describe, expect, it } from 'vitest';
import type { UpdateStatus } from '../../types/api';
import { BELL_START, bellContent, bellHasBadge, bellReport, devRowShown, panelPosition, type BellState } from './bellState';

type Report = [UpdateStatus, string?, number?];

const after = (reports: Report[], from: BellState = BELL_START) => reports.reduce((state, report) => bellReport(state, ...report), from);

describe('bellReport', () => {
  it.each<[string, Report[], Partial<BellState>]>([
    ['starts with nothing', [], { status: 'none', progress: 0, version: null, error: null }],
    ['keeps the offered version and the progress', [['available', '1.2.0'], ['available', '1.2.0', 40]], { status: 'available', version: '1.2.0', progress: 40 }],
    ['keeps the version when a report has none', [['available', '1.2.0', 40], ['ready']], { status: 'ready', version: '1.2.0', progress: 40 }],
    ['takes the error text', [['error', 'disk full']], { status: 'error', error: 'disk full' }],
    ['names a failure without a text', [['error']], { status: 'error', error: 'Update failed' }],
    ['clears the error on the next report', [['error', 'disk full'], ['none', undefined, 0]], { status: 'none', error: null, progress: 0 }],
  ])('%s', (_name, reports, expected) => {
    expect(after(reports)).toMatchObject(expected);
  });

  it('clears the installing flag only on an error', () => {
    const installing = { ...after([['ready', '1.2.0']]), installing: true };
    expect(bellReport(installing, 'ready').installing).toBe(true);
    expect(bellReport(installing, 'error', 'bad').installing).toBe(false);
  });
});

describe('bellHasBadge', () => {
  it.each<[UpdateStatus, boolean]>([
    ['available', true],
    ['ready', true],
    ['error', true],
    ['none', false],
    ['up-to-date', false],
  ])('%s: %s', (status, badge) => {
    expect(bellHasBadge(status)).toBe(badge);
  });
});

describe('bellContent', () => {
  it('shows a download with its rounded figure and a disabled button', () => {
    expect(bellContent(after([['available', '1.2.0', 44.6]]), false)).toEqual({
      kind: 'update',
      dot: 'loading',
      title: 'Version 1.2.0 available',
      progress: 44.6,
      button: { label: 'Downloading 45%', disabled: true },
    });
  });

  it('drops the "Downloading 0%" row once a cancelled dialog reports "none"', () => {
    const cancelled = after([['available', '1.2.0'], ['none']]);
    expect(bellHasBadge(cancelled.status)).toBe(false);
    expect(bellContent(cancelled, false)).toEqual({ kind: 'empty' });
  });

  it.each<[string, BellState, boolean, unknown]>([
    ['offers "Install now" in the preview', after([['ready', '1.0.2']]), true, { label: 'Install now', disabled: false }],
    ['shows the installation under way', { ...after([['ready', '1.0.2']]), installing: true }, true, { label: 'Installing...', disabled: true }],
    ['never offers "Install now" under the GUI host', after([['ready', '1.0.2']]), false, null],
  ])('%s', (_name, state, offered, button) => {
    expect(bellContent(state, offered)).toMatchObject({ kind: 'update', dot: 'ready', progress: null, button });
  });

  it('names an unknown version "..." and shows errors and the rest', () => {
    expect(bellContent(after([['ready']]), true)).toMatchObject({ title: 'Version ... available' });
    expect(bellContent(after([['error']]), true)).toEqual({ kind: 'error', message: 'Update failed' });
    expect(bellContent(after([['up-to-date']]), true)).toEqual({ kind: 'empty' });
  });
});

describe('devRowShown', () => {
  it.each([
    [true, true, true],
    [true, false, true],
    [false, false, true],
    [false, true, false],
  ])('development build %s, GUI host %s: %s', (dev, native, shown) => {
    expect(devRowShown(dev, native)).toBe(shown);
  });
});

describe('panelPosition', () => {
  it('hangs 6 px below the bell with its right edge on the bell’s', () => {
    expect(panelPosition({ bottom: 44, right: 1230 }, 1280)).toEqual({ top: 50, right: 50 });
  });
});

import { describe, expect, it } from 'vitest';
import { newPaneState, type PaneRuntime } from '../model/paneRecords';
import { pickExecTarget } from './sessionTarget';

const pane = (kind: PaneRuntime['kind'], hostId: string | null, sessionId: string | null): PaneRuntime => ({ ...newPaneState(), kind, hostId, sessionId });

describe('the session a host command runs on', () => {
  it.each<[string, Record<string, PaneRuntime>, ReturnType<typeof pickExecTarget>]>([
    ['the terminal over a file browser', { a: pane('sftp', 'h', 's1'), b: pane('terminal', 'h', 't1') }, { kind: 'terminal', sessionId: 't1' }],
    ['the file browser when the terminal is not connected', { a: pane('terminal', 'h', null), b: pane('sftp', 'h', 's1') }, { kind: 'sftp', sessionId: 's1' }],
    ['the first terminal of the host', { a: pane('terminal', 'other', 'x'), b: pane('terminal', 'h', 't1'), c: pane('terminal', 'h', 't2') }, { kind: 'terminal', sessionId: 't1' }],
    ['none for an editor or a browser pane', { a: pane('editor', 'h', 'e1'), b: pane('browser', 'h', 'b1') }, null],
    ['none for another host', { a: pane('terminal', 'other', 't1') }, null],
  ])('picks %s', (_name, panes, expected) => {
    expect(pickExecTarget(panes, 'h')).toEqual(expected);
  });
});

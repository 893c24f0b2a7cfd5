import { describe, expect, it } from 'vitest';
import { newPaneState } from '../../model/paneRecords';
import { panesLosingTheirView } from './browserViewLifetime';

describe('panesLosingTheirView', () => {
  it('closes views of panes that are gone or changed kind, and keeps the rest', () => {
    const browser = { ...newPaneState(), kind: 'browser' as const };
    const panes = { kept: browser, switched: { ...browser, kind: 'terminal' as const } };
    expect(panesLosingTheirView(['kept', 'switched', 'removed'], panes)).toEqual(['switched', 'removed']);
  });
});

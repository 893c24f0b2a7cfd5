import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { PaneRuntime } from '../../model/paneRecords';
import type { Host } from '../../types/records';
import { CollabPanel } from './CollabPanel';
import { paneShareDescriptor, workspaceShareDescriptor } from './shareDescriptors';

const host = { id: 'h1', name: 'web', hostname: 'web.example', port: 22, username: 'ann', authType: 'password' } as Host;
const pane = (fields: Partial<PaneRuntime>): PaneRuntime => ({ hostId: 'h1', kind: 'terminal', sessionId: null, status: 'idle', ...fields });
const source = {
  hosts: [host],
  panes: {
    term: pane({ sessionId: 's1', status: 'connected' }),
    files: pane({ kind: 'sftp', sessionId: 's2', status: 'connected', workspacePath: '/' }),
  },
  focusedPaneId: 'term',
  workspaceLayout: { type: 'horizontal' as const, left: { type: 'leaf' as const, paneId: 'term' }, right: { type: 'leaf' as const, paneId: 'files' } },
};

afterEach(cleanup);

describe('CollabPanel without a session', () => {
  it('offers both shares with what goes out, and takes a code in upper case up to six characters', () => {
    render(<CollabPanel paneShare={paneShareDescriptor(source)} workspaceShare={workspaceShareDescriptor(source)} />);
    expect(screen.getByRole('button', { name: 'Share terminal' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Share workspace (2 panes)' })).toBeTruthy();
    const preview = screen.getByRole('list', { name: 'What Workspace shares' });
    expect(preview.textContent).toContain('sftp · ann@web.example');
    expect(preview.textContent).toContain('Folder: /');
    expect(preview.textContent).toContain('Guests with typing can change every file this login can');
    expect(screen.getByText('The collaboration service relays what you share.')).toBeTruthy();

    const field = screen.getByLabelText<HTMLInputElement>('Session code');
    const join = screen.getByRole<HTMLButtonElement>('button', { name: 'Join session' });
    expect(join.disabled).toBe(true);
    fireEvent.change(field, { target: { value: 'ab12cdx' } });
    expect(field.value).toBe('AB12CD');
    expect(join.disabled).toBe(false);
  });

  it('says what to focus when nothing can be shared', () => {
    render(<CollabPanel paneShare={null} workspaceShare={null} />);
    expect(screen.getByText('Focus a terminal or SFTP pane to share it')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Share workspace/ })).toBeNull();
  });
});

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import CollabGuestView from './CollabGuestView';
import type { CollabLayout } from './frames';
import { useCollabStore } from './useCollabStore';

const layout: CollabLayout = {
  tree: {
    type: 'horizontal',
    left: { type: 'leaf', paneId: 'files' },
    right: { type: 'vertical', top: { type: 'leaf', paneId: 'web' }, bottom: { type: 'leaf', paneId: 'gone' } },
  },
  panes: { files: { kind: 'sftp', title: 'deploy box', meta: 'sftp · ann@web.example' }, web: { kind: 'browser', title: 'Browser' } },
};

function joined(fields: Partial<ReturnType<typeof useCollabStore.getState>>) {
  act(() =>
    useCollabStore.setState({
      session: { code: 'AB12CD', kind: 'workspace', title: 'Workspace', role: 'guest', host: 'ann' },
      connStatus: 'connected',
      canWrite: false,
      layout,
      ...fields,
    }),
  );
}

afterEach(() => {
  cleanup();
  act(() => useCollabStore.setState({ session: null, layout: null, sftpByStream: {}, browserUrlByStream: {}, canWrite: false, connStatus: 'disconnected' }));
});

describe('CollabGuestView', () => {
  it('draws the host layout: headers, the read-only listing, the shared browser and an unshared leaf', () => {
    render(<CollabGuestView />);
    joined({ sftpByStream: {} });
    expect(screen.getByText('Waiting for the host to open a folder…')).toBeTruthy();
    expect(screen.getByText('This pane isn\'t shared.')).toBeTruthy();
    expect(screen.getByText('Enter a URL or wait for host to navigate')).toBeTruthy();
    expect(screen.getByText('sftp · ann@web.example')).toBeTruthy();
    expect(screen.getByTitle('deploy box')).toBeTruthy();
    // A workspace share, and no write access: no switching.
    const modes = screen.getAllByRole<HTMLButtonElement>('button', { name: /^(Terminal|SFTP)$/ });
    expect(modes.map((b) => [b.textContent, b.disabled])).toEqual([
      ['Terminal', true],
      ['SFTP', true],
    ]);

    act(() => useCollabStore.setState({ sftpByStream: { files: { path: '', files: [{ name: 'etc', type: 'd', size: 0 }, { name: 'a.txt', type: '-', size: 3 }] } } }));
    const listing = screen.getByRole('list', { name: 'Shared folder' });
    expect(screen.getByText('/')).toBeTruthy();
    expect([...listing.querySelectorAll('li')].map((row) => row.textContent)).toEqual(['diretc', 'filea.txt']);
  });

  it('follows the shared address, and sends only what a guest may open', () => {
    render(<CollabGuestView />);
    joined({ browserUrlByStream: { web: 'https://example.org/' } });
    expect(screen.getByTitle<HTMLIFrameElement>('Shared browser').src).toBe('https://example.org/');
    const field = screen.getByLabelText<HTMLInputElement>('Browser URL');
    expect(field.value).toBe('https://example.org/');
    for (const typed of ['javascript:x', '   ']) {
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.click(screen.getByRole('button', { name: 'Go' }));
    }
    expect(useCollabStore.getState().browserUrlByStream.web).toBe('https://example.org/');
  });

  it('lets a writer of a one-pane share ask for the other kind, and dims the pane while it waits', () => {
    render(<CollabGuestView />);
    joined({ canWrite: true, layout: { tree: { type: 'leaf', paneId: 'files' }, panes: { files: layout.panes.files } }, pendingKindSwitch: 'terminal' });
    const [terminal, sftp] = screen.getAllByRole<HTMLButtonElement>('button', { name: /^(Terminal|SFTP)$/ });
    expect([terminal.getAttribute('aria-pressed'), sftp.getAttribute('aria-pressed'), terminal.disabled]).toEqual(['true', 'false', true]);
    expect(document.querySelector('.collab-guest__body')!.classList.contains('is-switching')).toBe(true);
    act(() => useCollabStore.setState({ pendingKindSwitch: null, switchNotice: 'The host declined the switch' }));
    expect(screen.getByRole('status').textContent).toBe('The host declined the switch');
    expect(screen.getAllByRole<HTMLButtonElement>('button', { name: /^(Terminal|SFTP)$/ }).map((b) => b.disabled)).toEqual([false, false]);
  });
});

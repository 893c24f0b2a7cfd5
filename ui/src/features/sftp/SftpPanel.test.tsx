import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store/useAppStore';
import { registerEditorOpener } from './editorOpener';
import { SftpPanel } from './SftpPanel';
import type { SftpTransport } from './sftpTransport';

function transport(listings: Record<string, { name: string; type: 'd' | '-'; size: number }[]>): SftpTransport {
  return {
    id: 's1',
    local: false,
    list: vi.fn(async (path: string) => (listings[path] ? { files: listings[path] } : { error: `NoSuchFile: ${path}` })),
    mkdir: vi.fn(async () => ({ ok: true })),
    createFile: vi.fn(async () => ({ ok: true })),
    move: vi.fn(async () => ({ ok: true })),
    delete: vi.fn(async () => ({ ok: true })),
    download: vi.fn(async () => ({ ok: true })),
    uploadFiles: vi.fn(async () => ({ ok: true })),
    onProgress: () => () => undefined,
  };
}

describe('SftpPanel', () => {
  afterEach(cleanup);
  beforeEach(() => {
    useAppStore.setState({ tabOrder: ['p1'] });
    useAppStore.getState().setPane('p1', { kind: 'sftp', hostId: 'h1', sessionId: 's1', status: 'connected', workspacePath: null });
  });

  it('shows names literally, counts folders and files, and Back is disabled at the root only', async () => {
    const t = transport({ '/': [{ name: 'srv', type: 'd', size: 0 }, { name: 'a & <b>.txt', type: '-', size: 2048 }], '/srv': [] });
    render(<SftpPanel paneId="p1" sessionId="s1" transport={t} />);
    expect(await screen.findByText('a & <b>.txt')).toBeTruthy();
    expect(screen.getByText('2.0 KB')).toBeTruthy();
    expect(screen.getByText('1 folders')).toBeTruthy();
    expect(screen.getByText('1 files')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Back' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByText('srv'));
    expect(await screen.findByText('Empty folder')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Back' }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    await waitFor(() => expect(t.list).toHaveBeenLastCalledWith('/'));
  });

  it('opens a file in the registered editor with the pane\'s host, and refreshes on Ctrl+R', async () => {
    const opened = vi.fn();
    registerEditorOpener(opened);
    const t = transport({ '/': [{ name: 'app.ts', type: '-', size: 1 }] });
    render(<SftpPanel paneId="p1" sessionId="s1" transport={t} />);
    fireEvent.doubleClick(await screen.findByText('app.ts'));
    expect(opened).toHaveBeenCalledWith({ hostId: 'h1', editorPath: '/app.ts' });
    registerEditorOpener(null);

    fireEvent.keyDown(screen.getByText('app.ts'), { key: 'r', ctrlKey: true });
    await waitFor(() => expect(t.list).toHaveBeenCalledTimes(2));
  });

  it('a refresh after a change keeps the rows until the new listing replaces them; another folder shows Loading… first', async () => {
    let listing: Record<string, { name: string; type: 'd' | '-'; size: number }[]> = { '/': [{ name: 'docs', type: 'd', size: 0 }, { name: 'old.txt', type: '-', size: 1 }] };
    // Once `hold` is set, each listing waits until the test lets it through.
    let hold = false;
    const held: Array<() => void> = [];
    const t = transport({});
    t.list = vi.fn((path: string) => {
      const reply = { files: listing[path] ?? [] };
      return hold ? new Promise((resolve) => held.push(() => resolve(reply))) : Promise.resolve(reply);
    }) as SftpTransport['list'];
    render(<SftpPanel paneId="p1" sessionId="s1" transport={t} />);
    fireEvent.contextMenu(await screen.findByText('old.txt'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    fireEvent.change(screen.getByLabelText('New name'), { target: { value: 'new.txt' } });
    listing = { '/': [{ name: 'docs', type: 'd', size: 0 }, { name: 'new.txt', type: '-', size: 1 }] };
    hold = true;
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    await waitFor(() => expect(held).toHaveLength(1));
    expect(screen.getByText('old.txt')).toBeTruthy();
    expect(screen.queryByText('Loading…')).toBeNull();
    act(() => held.shift()!());
    expect(await screen.findByText('new.txt')).toBeTruthy();
    expect(screen.queryByText('old.txt')).toBeNull();

    fireEvent.click(screen.getByText('docs'));
    expect(await screen.findByText('Loading…')).toBeTruthy();
    act(() => held.shift()!());
    expect(await screen.findByText('Empty folder')).toBeTruthy();
  });

  // The frame shows "Connecting…" while a pane reconnects, so the panel mounts anew; a session
  // handed to a mounted panel starts it over too.
  it.each([
    ['mounted anew', (view: ReturnType<typeof render>, next: SftpTransport) => {
      view.unmount();
      return render(<SftpPanel paneId="p1" sessionId="s2" transport={next} />);
    }],
    ['kept mounted', (view: ReturnType<typeof render>, next: SftpTransport) => {
      view.rerender(<SftpPanel paneId="p1" sessionId="s2" transport={next} />);
      return view;
    }],
  ])('after a reconnect (%s) the panel stays in the folder the user typed, or says it is gone', async (_how, reconnect) => {
    const tree = { '/': [{ name: 'srv', type: 'd' as const, size: 0 }], '/srv/app': [{ name: 'main.ts', type: '-' as const, size: 1 }] };
    const view = render(<SftpPanel paneId="p1" sessionId="s1" transport={transport(tree)} />);
    await screen.findByText('srv');
    fireEvent.change(screen.getByLabelText('Remote path'), { target: { value: '/srv/app' } });
    fireEvent.submit(screen.getByLabelText('Remote path'));
    await screen.findByText('main.ts');

    const next = { ...transport(tree), id: 's2' };
    const again = reconnect(view, next);
    expect(await screen.findByText('main.ts')).toBeTruthy();
    expect(next.list).toHaveBeenCalledWith('/srv/app');
    expect((screen.getByLabelText('Remote path') as HTMLInputElement).value).toBe('/srv/app');

    const gone = { ...transport({ '/': [] }), id: 's3' };
    again.rerender(<SftpPanel paneId="p1" sessionId="s3" transport={gone} />);
    expect((await screen.findByRole('alert')).textContent).toBe('NoSuchFile: /srv/app');
  });

  it('a failed operation stays in its dialog with the server\'s text', async () => {
    const t = transport({ '/': [] });
    t.mkdir = vi.fn(async () => ({ error: 'Failure: exists' }));
    render(<SftpPanel paneId="p1" sessionId="s1" transport={t} />);
    await screen.findByText('Empty folder');
    fireEvent.click(screen.getByRole('button', { name: 'New folder' }));
    const create = screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Folder name'), { target: { value: 'x' } });
    fireEvent.click(create);
    expect(await screen.findByRole('dialog', { name: 'Create' })).toBeTruthy();
    expect((await screen.findAllByText('Failure: exists')).length).toBeGreaterThan(0);
    expect(screen.getByRole('dialog', { name: 'Create' })).toBeTruthy();
    expect(t.mkdir).toHaveBeenCalledWith('/x');
  });
});

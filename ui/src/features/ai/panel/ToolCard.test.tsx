import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { homePaneInitial } from '../../../model/paneRecords';
import { useAppStore } from '../../../store/useAppStore';
import type { ToolDisplayMsg } from '../../../types/aiConversation';
import { buildFileDiffPreview } from '../fileDiff';
import { ToolCard } from './ToolCard';

const card: ToolDisplayMsg = {
  id: 'card-1',
  kind: 'tool',
  command: 'write_file /srv/app.conf',
  output: 'The file /srv/app.conf has been updated successfully.',
  status: 'approved',
  sessionId: 'ssh-1',
  fileDiff: buildFileDiffPreview('/srv/app.conf', 'port = 80\n', 'port = 8080\n'),
  undoSnapshot: { path: '/srv/app.conf', content: 'port = 80\n' },
};

const holdSession = (hostId: string | null) =>
  act(() => useAppStore.setState({ panes: { home: homePaneInitial, term: { ...homePaneInitial, kind: 'terminal', status: 'connected', hostId, sessionId: 'ssh-1' } } }));

afterEach(cleanup);

describe('a tool card', () => {
  it('opens its file on the session host from the diff once a pane with a host holds the session', () => {
    holdSession(null);
    const open = vi.fn();
    const { container } = render(<ToolCard card={card} undone={false} onOpenFile={open} />);
    const head = container.querySelector<HTMLButtonElement>('.ai-diff__head')!;
    expect(head.disabled).toBe(true);
    fireEvent.click(container.querySelector('.ai-diff__body')!);
    expect(open).not.toHaveBeenCalled();

    holdSession('host-a');
    expect(head.disabled).toBe(false);
    fireEvent.click(container.querySelector('.ai-diff__body')!);
    fireEvent.click(head);
    expect(open.mock.calls).toEqual([[{ hostId: 'host-a', editorPath: '/srv/app.conf' }], [{ hostId: 'host-a', editorPath: '/srv/app.conf' }]]);
  });

  it.each([
    ['offered', false, true, '✓', false, true],
    ['not offered', false, false, '✓', false, false],
    ['undone', true, true, '↩', true, false],
  ] as const)('with the undo %s', (_, undone, offered, sign, dimmed, button) => {
    holdSession('host-a');
    const onUndo = vi.fn();
    const { container } = render(<ToolCard card={card} undone={undone} {...(offered ? { onUndo } : {})} onOpenFile={() => {}} />);
    expect(container.querySelector('.ai-tool-card__status')?.textContent).toBe(sign);
    expect(container.querySelector('.ai-tool-card')?.classList.contains('is-dimmed')).toBe(dimmed);
    expect(screen.queryByRole('button', { name: 'Undo' }) !== null).toBe(button);
    if (button) {
      fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
      expect(onUndo).toHaveBeenCalledWith(card);
    }
  });
});

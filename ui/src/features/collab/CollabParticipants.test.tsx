import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CollabParticipants, thisComputerWarning } from './CollabParticipants';
import { useCollabStore } from './useCollabStore';

const members = [
  { connId: 'c-host', username: 'alice', role: 'host' as const, canWrite: true },
  { connId: 'c-bob', username: 'bob', role: 'guest' as const, canWrite: false },
  { connId: 'c-eve', username: 'eve', role: 'guest' as const, canWrite: true },
];

describe('granting typing from the participants list', () => {
  const grant = vi.fn();
  const original = useCollabStore.getState().grant;
  beforeEach(() => {
    grant.mockReset();
    act(() => useCollabStore.setState({ members, grant }));
  });
  afterEach(() => {
    cleanup();
    act(() => useCollabStore.setState({ members: [], grant: original }));
  });

  it.each([
    ['a remote share', false, 'Allow bob to type', null, ['c-bob', true]],
    ['this computer, after the warning is accepted', true, 'Allow bob to type', 'Allow typing', ['c-bob', true]],
    ['this computer, when the warning is cancelled', true, 'Allow bob to type', 'Cancel', null],
    ['this computer, revoking needs no warning', true, 'Revoke typing for eve', null, ['c-eve', false]],
  ])('%s', async (_name, sharesThisComputer, toggle, answer, granted) => {
    render(<CollabParticipants hosting sharesThisComputer={sharesThisComputer} />);
    fireEvent.click(screen.getByRole('button', { name: toggle }));
    if (answer) {
      await waitFor(() => expect(document.body.textContent).toContain(thisComputerWarning('bob')));
      fireEvent.click(screen.getByRole('button', { name: answer }));
    }
    if (granted) await waitFor(() => expect(grant).toHaveBeenCalledWith(...granted));
    else await waitFor(() => expect(document.body.textContent).not.toContain(thisComputerWarning('bob')));
    expect(grant).toHaveBeenCalledTimes(granted ? 1 : 0);
  });
});

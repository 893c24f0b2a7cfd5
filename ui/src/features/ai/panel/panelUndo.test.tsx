import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../../browserApiMock';
import { runInLocalShell } from '../../../test/localShell';
import type { ToolDisplayMsg } from '../../../types/aiConversation';
import type { AiKeysApi } from '../../../types/api';
import { defaultAgentSettings } from '../agentSettings';
import { clearRemoteReadState } from '../files/readState';
import { clearDeniedPermissions } from '../permissionEngine';
import type { SendParams } from '../send/sendTypes';
import { createToolRunner } from '../toolRunner';
import { usePanelController } from './usePanelController';

// The host is this machine: each exec of the write executor runs in a real shell.
let root = '';
beforeAll(() => {
  installBrowserApiMock();
  root = mkdtempSync(join(tmpdir(), 'panel-undo-'));
});
beforeEach(() => {
  localStorage.clear();
  vi.spyOn(window.api.ssh, 'execTool').mockImplementation(async ({ command, stdin }) => runInLocalShell(`umask 022\n${command}`, { PATH: '/usr/bin:/bin', HOME: root }, stdin));
});
afterEach(() => {
  vi.restoreAllMocks();
  clearDeniedPermissions('conv-undo');
  clearRemoteReadState();
});
afterAll(() => rmSync(root, { recursive: true, force: true }));

const keys = () => ({ get: async () => 'sk-test', set: async () => null }) as AiKeysApi;

/** A panel whose one turn has the agent read the file and write it over through the real runner. */
async function panelAfterWrite(path: string) {
  const sent: SendParams[] = [];
  const send = async (params: SendParams) => {
    sent.push(params);
    params.setLoading(true);
  };
  const hook = renderHook(() => usePanelController({ send, keys }));
  await waitFor(() => expect(hook.result.current.available).not.toBeNull());
  act(() => hook.result.current.setInput('change the config'));
  act(() => hook.result.current.submit());
  const turn = sent[0];
  const settings = () => ({ ...defaultAgentSettings(), allowFileWrite: true });
  const run = createToolRunner({ conversationId: 'conv-undo', agentMode: true, agentTarget: { sessionId: 'local', hostLabel: 'here', cwdHint: root }, remoteHome: root, addCard: turn.executors.addCard, settings });
  await act(async () => {
    await run('read_file', { file_path: path });
    await run('write_file', { file_path: path, content: 'port = 8080\n' });
  });
  act(() => {
    turn.upsertConversation(hook.result.current.messages);
    turn.setLoading(false);
  });
  const cards = () => hook.result.current.messages.filter((message): message is ToolDisplayMsg => message.kind === 'tool');
  const written = cards().find((card) => card.command === `write_file ${path}`)!;
  return { hook, run, cards, written };
}

describe('the undo of a write card', () => {
  it('writes the old content back after Write on its card; a refusal or a failed check leaves the card as it was', async () => {
    const path = join(root, 'app.conf');
    writeFileSync(path, 'port = 80\n');
    const { hook, run, cards, written } = await panelAfterWrite(path);
    expect(written).toMatchObject({ status: 'approved', undoSnapshot: { path, content: 'port = 80\n' } });
    const undo = () => act(() => void hook.result.current.undoCard(written));
    const undoCard = () => cards().at(-1)!;
    const markOf = () => cards().find((card) => card.id === written.id)?.undone;

    // Refused: shown undone while its card waits, then not.
    undo();
    await waitFor(() => expect(hook.result.current.approvals).toHaveLength(1));
    expect(hook.result.current.approvals[0]).toMatchObject({ command: `undo write_file ${path}`, fileDiff: { path } });
    expect(hook.result.current.undoing.has(written.id!)).toBe(true);
    act(() => hook.result.current.answerApproval(hook.result.current.approvals[0], 'cancel'));
    await waitFor(() => expect(hook.result.current.undoing.size).toBe(0));
    expect(undoCard()).toMatchObject({ command: `undo write_file ${path}`, status: 'cancelled' });
    expect(markOf()).toBeUndefined();
    expect(readFileSync(path, 'utf8')).toBe('port = 8080\n');

    // Failed: the file changed since the agent last saw it.
    spawnSync('/bin/sh', ['-c', `touch -d '+1 hour' '${path}'`], { env: { PATH: '/usr/bin:/bin' } });
    undo();
    await waitFor(() => expect(hook.result.current.undoing.size).toBe(0));
    expect(undoCard()).toMatchObject({ status: 'error', output: 'Error: File has been modified since read, either by the user or by a linter. Read it again before attempting to write it.' });
    expect(markOf()).toBeUndefined();

    // Written back once the file is read again and the card approved.
    await act(() => run('read_file', { file_path: path }));
    undo();
    await waitFor(() => expect(hook.result.current.approvals).toHaveLength(1));
    act(() => hook.result.current.answerApproval(hook.result.current.approvals[0], 'run'));
    await waitFor(() => expect(markOf()).toBe(true));
    expect(readFileSync(path, 'utf8')).toBe('port = 80\n');
    expect(undoCard()).toMatchObject({ command: `undo write_file ${path}`, status: 'approved', output: `The file ${path} has been updated successfully.` });
    expect(hook.result.current.undoing.size).toBe(0);

    // Kept with the conversation: reopened, the card is still undone.
    const id = hook.result.current.activeConversation!.id;
    act(() => hook.result.current.newConversation());
    expect(hook.result.current.messages).toEqual([]);
    act(() => hook.result.current.openConversation(id));
    expect(markOf()).toBe(true);
  });

  it('another conversation ends an undo that waits for its card, and nothing of it lands there', async () => {
    const path = join(root, 'switched.conf');
    writeFileSync(path, 'port = 80\n');
    const { hook, written } = await panelAfterWrite(path);
    let undone: Promise<void> = Promise.resolve();
    act(() => {
      undone = hook.result.current.undoCard(written);
    });
    await waitFor(() => expect(hook.result.current.approvals).toHaveLength(1));
    act(() => hook.result.current.newConversation());
    await act(() => undone);
    expect(hook.result.current.approvals).toHaveLength(0);
    expect(hook.result.current.messages).toEqual([]);
    expect(hook.result.current.undoing.size).toBe(0);
    expect(readFileSync(path, 'utf8')).toBe('port = 8080\n');
  });
});

import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { AiKeysApi } from '../../../types/api';
import type { SendParams } from '../send/sendTypes';
import { askCommandConfirmation } from '../approvalQueue';
import { recordRemoteRead, remoteReadState } from '../files/readState';
import { NO_DIRECTORY_SOURCE, NO_EDITOR_FILE, NO_FILE_SOURCE } from './panelContext';
import { usePanelController, WELCOME_TEXT } from './usePanelController';

// A sender that holds each turn open until the test ends it, as a streaming reply does.
function heldSends() {
  const sent: SendParams[] = [];
  const send = async (params: SendParams) => {
    sent.push(params);
    params.setLoading(true);
  };
  const finish = (index: number) => act(() => sent[index].setLoading(false));
  return { sent, send, finish };
}

const keysOf = (stored: Record<string, string>) => () => ({ get: async (id: string) => stored[id] ?? null, set: async () => null }) as AiKeysApi;

async function mountPanel(stored: Record<string, string> = { openai: 'sk-test' }) {
  const sends = heldSends();
  const keys = keysOf(stored);
  const hook = renderHook(() => usePanelController({ send: sends.send, keys }));
  await waitFor(() => expect(hook.result.current.available).not.toBeNull());
  const type = (text: string) => act(() => hook.result.current.setInput(text));
  const enter = () => act(() => hook.result.current.submit());
  return { ...sends, hook, type, enter };
}

const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('the panel without keys', () => {
  it('shows the welcome text alone', async () => {
    const { hook } = await mountPanel({});
    expect(hook.result.current.available).toEqual([]);
    expect(hook.result.current.messages).toEqual([{ kind: 'assistant', content: WELCOME_TEXT }]);
    expect(hook.result.current.selection).toBeNull();
  });
});

describe('the prompt queue', () => {
  it('sends two texts typed during a turn one after the other once it ends', async () => {
    const { hook, sent, type, enter, finish } = await mountPanel();
    type('first');
    enter();
    expect(sent.map((params) => params.input)).toEqual(['first']);
    for (const text of ['second', 'third']) {
      type(text);
      enter();
    }
    expect(hook.result.current.queued).toBe(2);
    expect(hook.result.current.input).toBe('');
    expect(sent).toHaveLength(1);

    finish(0);
    await nextFrame();
    expect(sent.map((params) => params.input)).toEqual(['first', 'second']);
    expect(sent[1].attachments).toEqual([]);
    expect(hook.result.current.queued).toBe(1);

    finish(1);
    await nextFrame();
    expect(sent.map((params) => params.input)).toEqual(['first', 'second', 'third']);
    expect(hook.result.current.queued).toBe(0);
  });

  it('Stop empties the queue, aborts the turn and refuses the open card and question', async () => {
    const { hook, sent, type, enter } = await mountPanel();
    type('first');
    enter();
    const controller = new AbortController();
    act(() => sent[0].setAbortController(controller));
    type('queued');
    enter();
    let approved: boolean | undefined;
    void askCommandConfirmation({ command: 'uptime', sessionId: 's', hostLabel: 'box' }).then((answer) => (approved = answer));
    let answered: string | undefined;
    act(() => {
      void sent[0].askQuestion({ id: 'q', question: 'Which port?' }).then((answer) => (answered = answer));
    });
    await waitFor(() => expect(hook.result.current.approvals).toHaveLength(1));
    expect(hook.result.current.pendingQuestion?.question).toBe('Which port?');

    act(() => hook.result.current.stop());
    await waitFor(() => expect(approved).toBe(false));
    await waitFor(() => expect(answered).toBe(''));
    expect(controller.signal.aborted).toBe(true);
    expect(hook.result.current).toMatchObject({ loading: false, queued: 0, pendingQuestion: null, approvals: [] });

    // A stopped turn's late reply changes nothing.
    act(() => sent[0].appendAssistantChunk('late'));
    await nextFrame();
    expect(sent).toHaveLength(1);
  });
});

describe('a streaming reply', () => {
  it('takes the chunks of one frame as one change of the list, and any other change after them', async () => {
    const { hook, sent, type, enter } = await mountPanel();
    type('tell me');
    enter();
    act(() => sent[0].appendEmptyAssistantMessage());
    const texts = () => hook.result.current.messages.map((message) => (message.kind === 'tool' ? message.output : message.kind === 'compaction' ? message.summary : message.content));
    const lastText = () => texts().at(-1);
    const before = hook.result.current.messages;
    act(() => {
      for (const chunk of ['Hel', 'lo ', 'there']) sent[0].appendAssistantChunk(chunk);
    });
    expect(hook.result.current.messages).toBe(before);
    await nextFrame();
    expect(lastText()).toBe('Hello there');

    // A change of the list comes after the chunks that came before it, never before them.
    act(() => {
      sent[0].appendAssistantChunk('!');
      sent[0].setDisplayMsgs((current) => {
        const last = current.at(-1);
        return [...current, { kind: 'assistant', content: `after ${last?.kind === 'assistant' ? last.content : ''}` }];
      });
    });
    expect(lastText()).toBe('after Hello there!');
    await nextFrame();
    expect(texts()).toEqual(['Hello there!', 'after Hello there!']);
  });
});

describe('approval answers', () => {
  it.each([
    ['run', true, []],
    ['always', true, ['uptime -p']],
    ['cancel', false, []],
  ] as const)('%s', async (answer, expected, patterns) => {
    const { hook } = await mountPanel();
    let approved: boolean | undefined;
    void askCommandConfirmation({ command: '  uptime -p ', sessionId: 's', hostLabel: 'box' }).then((value) => (approved = value));
    await waitFor(() => expect(hook.result.current.approvals).toHaveLength(1));
    act(() => hook.result.current.answerApproval(hook.result.current.approvals[0], answer));
    await waitFor(() => expect(approved).toBe(expected));
    const stored = JSON.parse(localStorage.getItem('vantrel.v2.agentSettings') ?? '{}') as { allowedPatterns?: string[] };
    expect(stored.allowedPatterns ?? []).toEqual(patterns);
  });
});

describe('a new conversation', () => {
  it('forgets what the agent read in the last one, so its next write must read first', async () => {
    const { hook } = await mountPanel();
    recordRemoteRead('s1', '/srv/app/x.txt', { timestamp: 1, isPartialView: false });
    act(() => hook.result.current.newConversation());
    expect(remoteReadState('s1', '/srv/app/x.txt')).toBeUndefined();
  });
});

describe('slash commands typed in the composer', () => {
  it('/help runs without sending; /plan goes to the model as a message', async () => {
    const { hook, sent, type, enter } = await mountPanel();
    type('/help');
    enter();
    expect(sent).toHaveLength(0);
    expect(hook.result.current.input).toBe('');
    await waitFor(() => expect(hook.result.current.messages.at(-1)?.kind).toBe('assistant'));
    type('/plan ship it');
    enter();
    expect(sent.map((params) => params.input)).toEqual(['/plan ship it']);
  });
});

// A paste's data as the composer's field gets it.
function pasteData(files: File[], text: string) {
  const items = files.map((file) => ({ kind: 'file', getAsFile: () => file }));
  const types = [...(text ? ['text/plain'] : []), ...(files.length > 0 ? ['Files'] : [])];
  return { types, items, files, getData: (type: string) => (type === 'text/plain' ? text : '') } as unknown as DataTransfer;
}

describe("the composer's paste", () => {
  it('takes a paste holding an image: the text goes to the end of the input and the image becomes an attachment', async () => {
    const { hook, type } = await mountPanel();
    type('look: ');
    const shot = new File([new Uint8Array([137, 80, 78, 71])], '', { type: 'image/png' });
    let taken = false;
    act(() => {
      taken = hook.result.current.paste(pasteData([shot], 'the chart'));
    });
    expect(taken).toBe(true);
    expect(hook.result.current.input).toBe('look: the chart');
    await waitFor(() => expect(hook.result.current.attachments).toHaveLength(1));
    expect(hook.result.current.attachments[0]).toMatchObject({ mimeType: 'image/png', dataUrl: 'data:image/png;base64,iVBORw==' });
    expect(hook.result.current.attachments[0].name).toMatch(/^image-\d+\.png$/);
  });

  it('leaves a paste of text alone', async () => {
    const { hook, type } = await mountPanel();
    type('kept');
    expect(hook.result.current.paste(pasteData([], 'pasted'))).toBe(false);
    expect(hook.result.current.input).toBe('kept');
    expect(hook.result.current.attachments).toEqual([]);
  });
});

describe('the "+" menu without a connected pane', () => {
  it.each([
    ['Current directory', 'addCurrentDirectory', NO_DIRECTORY_SOURCE],
    ['Active file in editor', 'addActiveEditorFile', NO_EDITOR_FILE],
  ] as const)('%s shows why on the error line', async (_name, adder, message) => {
    const { hook } = await mountPanel();
    let added: boolean | undefined;
    await act(async () => {
      added = await hook.result.current[adder]();
    });
    expect(added).toBe(false);
    expect(hook.result.current.error).toBe(message);
    expect(hook.result.current.contextBusy).toBe(false);
    expect(hook.result.current.manualContexts).toEqual([]);
  });

  it('the path field reads nothing while blank and keeps a path that failed', async () => {
    const { hook } = await mountPanel();
    expect(await act(() => hook.result.current.addCustomPath())).toBe(false);
    expect(hook.result.current.error).toBeNull();
    act(() => hook.result.current.setCustomContextPath('  /etc/hosts  '));
    expect(await act(() => hook.result.current.addCustomPath())).toBe(false);
    expect(hook.result.current.error).toBe(NO_FILE_SOURCE);
    expect(hook.result.current.customContextPath).toBe('  /etc/hosts  ');
  });

  it('a new conversation closes the menu', async () => {
    const { hook } = await mountPanel();
    act(() => hook.result.current.setContextPickerOpen(true));
    act(() => hook.result.current.newConversation());
    expect(hook.result.current.contextPickerOpen).toBe(false);
  });
});

import { beforeEach, describe, expect, it } from 'vitest';
import { getCompactionFailures, incrementCompactionFailures } from '../compaction/breaker';
import { recordRemoteRead, remoteReadState } from '../files/readState';
import { evaluateToolPermission, recordDeniedPermission } from '../permissionEngine';
import { createStoredTask, readStoredTasks } from '../tasks';
import { enterConversation, forgetDeletedConversation, leaveForNewConversation } from './conversationReset';

const call = { toolName: 'run_command', toolInput: { command: 'uptime' } };
const denied = (conversationId: string) => evaluateToolPermission({ conversationId, ...call }).reason.startsWith('This exact tool call was already denied');

// Two conversations, each with a read, a denial, a task and a failed summary behind it.
function leaveTraces() {
  for (const id of ['a', 'b']) {
    recordDeniedPermission(id, call.toolName, call.toolInput);
    createStoredTask(id, { subject: `task of ${id}` });
    incrementCompactionFailures(id);
  }
  recordRemoteRead('s1', '/srv/app/x.txt', { timestamp: 1, isPartialView: false });
}

const traces = (id: string) => ({ denied: denied(id), tasks: readStoredTasks(id).length, failures: getCompactionFailures(id) });

beforeEach(() => {
  localStorage.clear();
  for (const id of ['a', 'b']) forgetDeletedConversation(id);
  leaveForNewConversation('a');
  leaveForNewConversation('b');
});

describe('what a conversation leaves behind', () => {
  it.each([
    ['a new chat after a', () => leaveForNewConversation('a'), { denied: false, tasks: 0, failures: 0 }, { denied: true, tasks: 1, failures: 1 }],
    ['opening a', () => enterConversation('a'), { denied: true, tasks: 1, failures: 0 }, { denied: true, tasks: 1, failures: 1 }],
    ['deleting a', () => forgetDeletedConversation('a'), { denied: false, tasks: 0, failures: 1 }, { denied: true, tasks: 1, failures: 1 }],
  ])('%s', (_name, act, expectedA, expectedB) => {
    leaveTraces();
    act();
    expect(traces('a')).toEqual(expectedA);
    expect(traces('b')).toEqual(expectedB);
  });

  it('a new or opened conversation must read its files again before writing them', () => {
    for (const act of [() => leaveForNewConversation(null), () => enterConversation('b')]) {
      leaveTraces();
      act();
      expect(remoteReadState('s1', '/srv/app/x.txt')).toBeUndefined();
    }
  });
});

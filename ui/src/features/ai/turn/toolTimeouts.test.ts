import { describe, expect, it } from 'vitest';
import { commandTimeouts, toolTimeoutMs } from './toolTimeouts';

describe('the time-out table', () => {
  it.each([
    ['the model timeout as text', '5000', 120, { execMs: 5000, raceMs: 6500, pipelineMs: 8000 }],
    ['the model timeout as a number', 90000, 120, { execMs: 90000, raceMs: 91500, pipelineMs: 93000 }],
    ['a model timeout above the cap', 900000, 120, { execMs: 600000, raceMs: 601500, pipelineMs: 603000 }],
    ['0 counts as none: the setting', 0, 120, { execMs: 120000, raceMs: 121500, pipelineMs: 123000 }],
    ['no timeout: the setting of 300 s is kept', undefined, 300, { execMs: 300000, raceMs: 301500, pipelineMs: 303000 }],
    ['a setting below 30 s counts as 30 s', undefined, 5, { execMs: 30000, raceMs: 31500, pipelineMs: 33000 }],
    ['a setting above 300 s counts as 300 s', 'soon', 900, { execMs: 300000, raceMs: 301500, pipelineMs: 303000 }],
  ])('run_command: %s', (_name, timeout, settingSec, expected) => {
    expect(commandTimeouts(timeout, settingSec)).toEqual(expected);
    expect(toolTimeoutMs('run_command', { command: 'make', timeout }, settingSec)).toBe(expected.pipelineMs);
  });

  it.each([
    ['read_file', {}, 15000],
    ['write_file', {}, 15000],
    ['str_replace', {}, 15000],
    ['list_directory', {}, 15000],
    ['glob_files', {}, 20000],
    ['grep_files', {}, 25000],
    ['web_search', {}, 20000],
    ['fetch_url', {}, 20000],
    ['spawn_agent', {}, 300000],
    ['ask_question', {}, 305000],
    ['Sleep', { seconds: 30 }, 32000],
    ['Sleep', { seconds: 1 }, 3000],
    ['Sleep', { seconds: 'x' }, 3000],
    ['think', {}, 10000],
    ['TodoWrite', {}, 10000],
  ])('%s %j: %i ms', (name, input, expected) => {
    expect(toolTimeoutMs(name, input, 120)).toBe(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { buildProviders } from '../providers';
import type { DisplayMsg } from '../../../types/aiConversation';
import { addReferenceLine, alwaysAllowPattern, appendSessionNote, contextGauge, isOpenableLink, replyGrew, resolveSelection, toolCardKind } from './panelRules';

describe('the context gauge', () => {
  it.each([
    [0, 0, 'normal', '0 / 80000 ctx', false],
    [999, 1, 'normal', '999 / 80000 ctx', false],
    [27000, 34, 'normal', '27.0k / 80k ctx', false],
    [40001, 50, 'normal', '40.0k / 80k ctx', true],
    [56000, 70, 'amber', '56.0k / 80k ctx', true],
    [72000, 90, 'red', '72.0k / 80k ctx', true],
    [95000, 100, 'red', '95.0k / 80k ctx', true],
  ] as const)('%i tokens: %i percent, %s, %s, banner %s', (tokens, pct, tone, label, nearLimit) => {
    expect(contextGauge(tokens)).toMatchObject({ pct, tone, label, nearLimit });
  });
});

describe('the provider and model the panel starts with', () => {
  const providers = buildProviders(localStorage);
  it.each([
    ['no keys', [], null, null],
    ['the stored choice, keyed and listed', ['openai', 'openrouter'], { provider: 'openrouter', modelId: 'meta-llama/llama-3.3-70b-instruct' }, { provider: 'openrouter', modelId: 'meta-llama/llama-3.3-70b-instruct' }],
    ['a stored model no longer listed: the first of its provider', ['openai'], { provider: 'openai', modelId: 'gpt-2' }, { provider: 'openai', modelId: 'gpt-5.5' }],
    ['a stored provider without a key: the first keyed provider', ['openrouter'], { provider: 'openai', modelId: 'gpt-4o' }, { provider: 'openrouter', modelId: 'google/gemini-2.0-flash-001' }],
    ['nothing stored', ['openai', 'openrouter'], null, { provider: 'openai', modelId: 'gpt-5.5' }],
  ] as const)('%s', (_, available, stored, expected) => {
    expect(resolveSelection(available, providers, stored)).toEqual(expected);
  });
});

describe('session notes', () => {
  it('trims and cuts a note to 500 characters and ignores a blank one', () => {
    expect(appendSessionNote([], `  ${'x'.repeat(600)}  `)).toEqual(['x'.repeat(500)]);
    expect(appendSessionNote(['a'], '   ')).toEqual(['a']);
  });

  it('keeps the last 80 notes', () => {
    let notes: string[] = [];
    for (let i = 0; i < 85; i++) notes = appendSessionNote(notes, `note ${i}`);
    expect(notes).toHaveLength(80);
    expect(notes[0]).toBe('note 5');
  });

  it('over 6000 characters drops the oldest note not marked important', () => {
    const long = (tag: string) => `${tag}${'y'.repeat(495)}`;
    let notes = ['IMPORTANT: keep the port', ...Array.from({ length: 12 }, (_, i) => long(`n${i}`))];
    notes = appendSessionNote(notes, long('last'));
    expect(notes.join('').length).toBeLessThanOrEqual(6000);
    expect(notes[0]).toBe('IMPORTANT: keep the port');
    expect(notes).not.toContain(long('n0'));
    expect(notes.at(-1)).toBe(long('last'));
  });

  it('drops the oldest note when all are important', () => {
    const important = (i: number) => `important: ${i} ${'z'.repeat(480)}`;
    const notes = appendSessionNote(Array.from({ length: 12 }, (_, i) => important(i)), important(12));
    expect(notes[0]).toBe(important(1));
  });
});

describe('reference lines of dropped remote files', () => {
  it.each([
    ['a blank input', '  ', 'File reference: /srv/app/a.ts'],
    ['a typed input, trailing blanks removed', 'look at this   ', 'look at this\nFile reference: /srv/app/a.ts'],
    ['the same file dropped again', 'File reference: /srv/app/a.ts', 'File reference: /srv/app/a.ts'],
  ])('%s', (_, input, expected) => {
    expect(addReferenceLine(input, '/srv/app/a.ts')).toBe(expected);
  });

  it('gives one line when dropped twice', () => {
    expect(addReferenceLine(addReferenceLine('', '/srv/app/a.ts'), '/srv/app/a.ts')).toBe('File reference: /srv/app/a.ts');
  });
});

describe('tool card labels', () => {
  it.each([
    ['Read /etc/hosts', 'read'],
    ['cat notes.txt', 'read'],
    ['write_file /tmp/a', 'write'],
    ['Edit src/a.ts', 'edit'],
    ['Grep TODO', 'search'],
    ['web_search rust', 'search'],
    ['TaskCreate', 'task'],
    ['ls -la', 'list'],
    ['find . -name x', 'list'],
    ['uname -a', 'run'],
  ])('%s: %s', (text, kind) => {
    expect(toolCardKind(text)).toBe(kind);
  });
});

describe('links that leave the window', () => {
  it.each([
    ['https://example.org/a', true],
    ['http://example.org', true],
    ['mailto:ops@example.org', true],
    ['tel:+123', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['vantrel://localhost/index.html', false],
    ['/relative', false],
    [undefined, false],
  ])('%s: %s', (href, allowed) => {
    expect(isOpenableLink(href)).toBe(allowed);
  });
});

it('"Always allow" stores the command alone, trimmed', () => {
  expect(alwaysAllowPattern('  uptime  \n')).toBe('uptime');
});

describe('a streaming reply that grew', () => {
  const question: DisplayMsg = { kind: 'user', content: 'Explain' };
  const reply = (content: string): DisplayMsg => ({ kind: 'assistant', content });
  const before = [question, reply('Hel')];
  it.each([
    ['the reply grew at its end', [question, reply('Hello')], true],
    ['the reply is as it was', [question, reply('Hel')], false],
    ['the reply was replaced', [question, reply('Other')], false],
    ['an entry came after it', [question, reply('Hel'), { kind: 'user', content: 'More' } as DisplayMsg], false],
    ['an earlier entry changed too', [{ kind: 'user', content: 'Explain' } as DisplayMsg, reply('Hello')], false],
    ['the last entry is no reply', [question], false],
  ] as const)('%s: %s', (_, after, grew) => {
    expect(replyGrew(before, after)).toBe(grew);
  });
});


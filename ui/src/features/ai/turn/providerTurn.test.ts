import { beforeEach, describe, expect, it } from 'vitest';
import { textEvents } from '../../../../../tests/fakes/fake_provider.mjs';
import { readAgentRuntimeEvents } from '../diagnostics';
import { classifyProviderFailure, requestRetriesFor, runProviderOnce, type ProviderCallParams } from './providerTurn';
import { withFakeProvider } from '../../../test/fakeProviderPage';

const fake = withFakeProvider();
beforeEach(() => localStorage.clear());

const KEY = 'sk-provider-turn-0123456789';
const params = (overrides: Partial<ProviderCallParams> = {}): ProviderCallParams => ({
  chatMode: 'chat',
  activeProvider: 'openai',
  providerModelId: 'gpt-4o',
  apiKey: KEY,
  buildMsgs: [{ kind: 'user', content: 'hello' }],
  system: null,
  iterCap: 4,
  agentSessionId: null,
  askFileSessionId: null,
  askRunCommandAvailable: false,
  appendAssistantChunk: () => undefined,
  runTool: async () => 'unused',
  conversationId: 'conv-p',
  ...overrides,
});
const deps = { apiBase: async () => fake().baseUrl, retryPolicy: () => 'never' as const };

describe('runProviderOnce', () => {
  it('sends no tools in chat mode, answers with its meta and logs a success', async () => {
    fake().script({ events: textEvents(['hi']) });
    const outcome = await runProviderOnce(params(), deps);
    expect(outcome).toMatchObject({ text: 'hi', stopReason: 'completed', meta: { provider: 'openai', modelId: 'gpt-4o' } });
    expect(fake().requests[0].body.tools).toBeUndefined();
    expect(readAgentRuntimeEvents()).toEqual([expect.objectContaining({ type: 'provider', status: 'success', conversationId: 'conv-p' })]);
  });

  it('passes a failure on and logs its class with the first 240 characters, the key taken out', async () => {
    fake().script({ status: 401, body: { error: { message: `invalid api key ${KEY} ${'x'.repeat(400)}` } } });
    await expect(runProviderOnce(params(), deps)).rejects.toThrow(/^401:/);
    const [event] = readAgentRuntimeEvents();
    expect(event).toMatchObject({ type: 'provider', status: 'auth' });
    const detail = event.type === 'provider' ? (event.detail ?? '') : '';
    expect(detail.length).toBeLessThanOrEqual(240);
    expect(detail).not.toContain(KEY);
  });

  it.each([
    ['429: slow down', 'rate_limit'],
    ['401: Unauthorized', 'auth'],
    ['Invalid API key', 'auth'],
    ['PROVIDER_OVERLOADED: repeated 529 responses', 'overload'],
    ['fetch failed: ECONNRESET', 'network'],
    ['500: boom', 'error'],
  ])('classifies %j as %s', (message, status) => {
    expect(classifyProviderFailure(message)).toBe(status);
  });

  it.each([
    ['never', 0],
    ['safe_once', 3],
    ['safe_twice', 10],
  ] as const)('retry policy %s gives %i request retries', (policy, retries) => {
    expect(requestRetriesFor(policy)).toBe(retries);
  });
});

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { completionBody, startFakeProvider, type FakeProvider } from '../../../tests/fakes/fake_provider.mjs';
import { nodeTransport } from '../../../tests/fakes/node_transport.mjs';
import { aiFetch } from './aiFetch';

const KEY = 'sk-or-secret-42';
let fake: FakeProvider;
let elsewhere: FakeProvider;

beforeAll(async () => {
  fake = await startFakeProvider();
  elsewhere = await startFakeProvider();
});
afterAll(async () => {
  await fake.close();
  await elsewhere.close();
});
afterEach(() => {
  fake.requests.length = 0;
  elsewhere.requests.length = 0;
});

function sources(key: string | null = KEY) {
  return {
    providerConfig: async () => ({ apiBases: { openrouter: fake.baseUrl, openai: elsewhere.baseUrl }, openrouterReferer: 'https://vantrel.example' }),
    getKey: async (provider: string) => (provider === 'openrouter' ? key : 'sk-openai-other'),
    transport: nodeTransport,
  };
}

describe('ai.fetch sends a key only to its own provider', () => {
  it("posts the body with the provider's key to its chat-completions address and answers the JSON", async () => {
    fake.script({ body: completionBody('extracted') });
    const reply = await aiFetch({ provider: 'openrouter', url: `${fake.baseUrl}/chat/completions`, headers: { 'X-Title': 'Vantrel', authorization: 'Bearer stolen' }, body: { model: 'm' } }, sources());
    expect(reply).toEqual({ data: completionBody('extracted') });
    const [request] = fake.requests;
    expect(request.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(request.headers['x-title']).toBe('Vantrel');
    expect(request.body).toEqual({ model: 'm' });
  });

  it.each([
    ['another provider\'s base', () => `${elsewhere.baseUrl}/chat/completions`],
    ['another path of the same base', () => `${fake.baseUrl}/models`],
    ['the address with a query', () => `${fake.baseUrl}/chat/completions?x=1`],
    ['a longer path', () => `${fake.baseUrl}/chat/completions/../../steal`],
    ['the same port under another name', () => `http://localhost:${fake.port}/v1/chat/completions`],
  ])('refuses %s and sends nothing anywhere', async (_, url) => {
    const reply = await aiFetch({ provider: 'openrouter', url: url(), body: {} }, sources());
    expect(reply).toEqual({ error: `Refused: the openrouter key is sent only to ${fake.baseUrl}/chat/completions` });
    expect(fake.requests).toEqual([]);
    expect(elsewhere.requests).toEqual([]);
  });

  it.each([
    ['an unknown provider', 'mistral', KEY, 'Unknown AI provider: mistral'],
    ['a name of the object prototype', 'constructor', KEY, 'Unknown AI provider: constructor'],
    ['no saved key', 'openrouter', null, 'No API key saved for openrouter'],
  ])('answers an error for %s', async (_, provider, key, error) => {
    expect(await aiFetch({ provider: provider as never, url: `${fake.baseUrl}/chat/completions`, body: {} }, sources(key))).toEqual({ error });
    expect(fake.requests).toEqual([]);
  });

  it('does not follow a redirect: the other address never sees the key', async () => {
    fake.script({ status: 307, headers: { location: `${elsewhere.baseUrl}/chat/completions` }, body: 'moved' });
    expect(await aiFetch({ provider: 'openrouter', url: `${fake.baseUrl}/chat/completions`, body: {} }, sources())).toEqual({ error: '307: moved' });
    expect(elsewhere.requests).toEqual([]);
  });

  it('keeps the key out of a failure the provider echoes it in, and reports a reply that is not JSON', async () => {
    fake.script({ status: 401, body: `Incorrect API key provided: ${KEY}` }, { body: 'plain words' });
    const failure = await aiFetch({ provider: 'openrouter', url: `${fake.baseUrl}/chat/completions`, body: {} }, sources());
    expect(failure).toEqual({ error: '401: Incorrect API key provided: [key]' });
    expect(await aiFetch({ provider: 'openrouter', url: `${fake.baseUrl}/chat/completions`, body: {} }, sources())).toEqual({ error: 'The provider answered something that is not JSON' });
  });
});

// The fake provider as the assistant's tests meet it in Vitest: on loopback, reached over Node's
// http client, each test leaving no reply pending; for the page's side calls the bridge's
// provider addresses point at it and each test starts with empty storage.
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../../tests/fakes/fake_provider.mjs';
import { nodeTransport } from '../../../tests/fakes/node_transport.mjs';
import { setProviderTransport } from '../lib/providerTransport';
import type { VantrelApi } from '../types/api';

export const FAKE_REFERER = 'https://vantrel.example';

/**
 * Registers the hooks of a fake provider reached over Node's http client, checking after each
 * test that no reply is left pending; the returned function gives the running fake.
 */
export function withFakeProvider(): () => FakeProvider {
  let fake: FakeProvider;
  beforeAll(async () => {
    setProviderTransport(nodeTransport);
    fake = await startFakeProvider();
  });
  afterAll(async () => {
    setProviderTransport(null);
    await fake.close();
  });
  afterEach(() => {
    expect(fake.pending).toBe(0);
    fake.requests.length = 0;
  });
  return () => fake;
}

/** The fake provider, with the page's bridge pointing its provider addresses at it. */
export function withFakeProviderPage(): () => FakeProvider {
  const fake = withFakeProvider();
  beforeAll(() => {
    const { baseUrl } = fake();
    const apiBases = { openai: baseUrl, openrouter: `${baseUrl}/or`, anthropic: `${baseUrl}/an` };
    window.api = { ai: { providerConfig: async () => ({ apiBases, openrouterReferer: FAKE_REFERER }) } } as unknown as VantrelApi;
  });
  beforeEach(() => localStorage.clear());
  return fake;
}

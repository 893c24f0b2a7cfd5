// The page as the assistant's side calls see it in Vitest: the provider addresses of the bridge
// point at a fake provider on loopback, requests travel over Node's http client, and each test
// starts with empty storage and leaves no reply pending.
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../../tests/fakes/fake_provider.mjs';
import { nodeTransport } from '../../../tests/fakes/node_transport.mjs';
import { setProviderTransport } from '../lib/providerTransport';
import type { VantrelApi } from '../types/api';

export const FAKE_REFERER = 'https://vantrel.example';

/** Registers the hooks; the returned function gives the running fake. */
export function withFakeProviderPage(): () => FakeProvider {
  let fake: FakeProvider;
  beforeAll(async () => {
    fake = await startFakeProvider();
    setProviderTransport(nodeTransport);
    const apiBases = { openai: fake.baseUrl, openrouter: `${fake.baseUrl}/or`, anthropic: `${fake.baseUrl}/an` };
    window.api = { ai: { providerConfig: async () => ({ apiBases, openrouterReferer: FAKE_REFERER }) } } as unknown as VantrelApi;
  });
  afterAll(async () => {
    setProviderTransport(null);
    await fake.close();
  });
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    expect(fake.pending).toBe(0);
    fake.requests.length = 0;
  });
  return () => fake;
}

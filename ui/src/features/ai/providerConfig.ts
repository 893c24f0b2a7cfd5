import type { AiProviderConfig } from '../../types/api';
import type { ProviderId } from '../../types/aiConversation';

let loaded: Promise<AiProviderConfig> | null = null;

/** The build's provider addresses, asked of the backend once; a failed ask is asked again next time. */
export function loadProviderConfig(): Promise<AiProviderConfig> {
  if (!loaded) {
    loaded = window.api.ai.providerConfig();
    loaded.catch(() => (loaded = null));
  }
  return loaded;
}

export async function providerApiBase(provider: ProviderId): Promise<string> {
  const base = (await loadProviderConfig()).apiBases[provider];
  if (!base) throw new Error(`No API base for ${provider}`);
  return base;
}

import { providerTransport, type ProviderTransport } from '../lib/providerTransport';
import type { AiFetchReply, AiFetchRequest, AiProviderConfig } from '../types/api';

export interface AiFetchSources {
  providerConfig(): Promise<AiProviderConfig>;
  /** The stored key of a provider, or null. */
  getKey(provider: string): Promise<string | null>;
  transport?: ProviderTransport;
}

/** A text with every occurrence of the key taken out, for providers that echo what they were sent. */
export function withoutSecret(text: string, secret: string): string {
  return secret ? text.split(secret).join('[key]') : text;
}

/**
 * A JSON request to a provider with its stored key. The key goes only to that provider's own
 * chat-completions address: any other `url` is refused before anything is read or sent, and a
 * redirect answer is a failure, never followed.
 */
export async function aiFetch(request: AiFetchRequest, sources: AiFetchSources): Promise<AiFetchReply> {
  let key = '';
  try {
    const config = await sources.providerConfig();
    const base = Object.hasOwn(config.apiBases, request.provider) ? config.apiBases[request.provider] : undefined;
    if (!base) return { error: `Unknown AI provider: ${request.provider}` };
    const allowed = `${base}/chat/completions`;
    if (request.url !== allowed) return { error: `Refused: the ${request.provider} key is sent only to ${allowed}` };
    key = (await sources.getKey(request.provider)) ?? '';
    if (!key) return { error: `No API key saved for ${request.provider}` };

    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(request.headers ?? {})) {
      if (!['authorization', 'content-type'].includes(name.toLowerCase())) headers[name] = value;
    }
    headers.Authorization = `Bearer ${key}`;
    headers['Content-Type'] = 'application/json';
    const send = sources.transport ?? providerTransport();
    const response = await send(allowed, { method: 'POST', headers, body: JSON.stringify(request.body) });
    const text = await response.text();
    if (!response.ok) return { error: withoutSecret(`${response.status}: ${text}`, key) };
    try {
      return { data: JSON.parse(text) as unknown };
    } catch {
      return { error: 'The provider answered something that is not JSON' };
    }
  } catch (error) {
    return { error: withoutSecret(error instanceof Error ? error.message : String(error), key) };
  }
}

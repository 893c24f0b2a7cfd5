// web_search and fetch_url: a search opens the engine's results page in a browser tab; a fetch opens
// the page too and answers its text, or what a small model extracted of it for the prompt.
import type { ProviderId } from '../../../types/aiConversation';
import { providerApiBase } from '../providerConfig';
import { firstChoiceContent, LABEL_MODELS, providerHeaders } from '../sideCalls';

export const PAGE_TEXT_CHARS = 100000;
const SEARCH_PAGE = 'https://html.duckduckgo.com/html/';

const texts = (value: unknown) => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string').map((item) => item.trim()).filter(Boolean) : []);

export interface WebToolDeps {
  openBrowserTab?: (url: string) => void;
  provider?: ProviderId;
}

/** The text the engine is asked for: the query narrowed to, or away from, the domains. */
export function searchText(query: string, allowed: readonly string[], blocked: readonly string[]): string {
  if (allowed.length > 0) return `${query} ${allowed.map((domain) => `site:${domain}`).join(' OR ')}`;
  if (blocked.length > 0) return `${query} ${blocked.map((domain) => `-site:${domain}`).join(' ')}`;
  return query;
}

export function webSearch(input: Record<string, unknown>, deps: WebToolDeps): string {
  const query = typeof input.query === 'string' ? input.query.trim() : '';
  if (!query) return 'Error: Search query is required.';
  const allowed = texts(input.allowed_domains);
  const blocked = texts(input.blocked_domains);
  if (allowed.length > 0 && blocked.length > 0) return 'Error: Cannot specify both allowed_domains and blocked_domains in the same request';
  deps.openBrowserTab?.(`${SEARCH_PAGE}?q=${encodeURIComponent(searchText(query, allowed, blocked))}`);
  return `Opened browser tab with DuckDuckGo search results for: "${query}"\n\nThe search results are visible in the browser pane. Use the fetch_url tool on specific result URLs to retrieve their content.`;
}

function redirectText(redirect: { statusCode: number; originalUrl: string; redirectUrl: string }, prompt: string): string {
  const status = redirect.statusCode === 301 ? 'Moved Permanently' : 'Permanent Redirect';
  return [
    'REDIRECT DETECTED: The URL redirects to a different host.',
    '',
    `Original URL: ${redirect.originalUrl}`,
    `Redirect URL: ${redirect.redirectUrl}`,
    `Status: ${redirect.statusCode} ${status}`,
    '',
    'To complete your request, I need to fetch content from the redirected URL. Please use WebFetch again with these parameters:',
    `- url: "${redirect.redirectUrl}"`,
    `- prompt: "${prompt}"`,
  ].join('\n');
}

async function extract(url: string, text: string, prompt: string, provider: ProviderId): Promise<string> {
  const failed = (reason: string) => `Fetched text successfully, but extraction failed: ${reason}\n\nRAW CONTENT:\n${text}`;
  if (!window.api?.ai?.fetch) return failed('API fetch unavailable — IPC bridge not ready');
  try {
    const reply = await window.api.ai.fetch({
      provider,
      url: `${await providerApiBase(provider)}/chat/completions`,
      headers: await providerHeaders(provider),
      body: {
        model: LABEL_MODELS[provider],
        max_tokens: 4096,
        messages: [
          { role: 'system', content: 'You extract information from a web page. Answer only with what the user asks for, taken from the page content.' },
          { role: 'user', content: `URL: "${url}"\n\nCONTENT:\n${text}\n\nUSER PROMPT:\n${prompt}\n\nReply with only the extracted information.` },
        ],
      },
    });
    if (reply.error !== undefined) return failed(reply.error);
    return firstChoiceContent(reply.data) || `(No information extracted for prompt: ${prompt})`;
  } catch (error) {
    return failed(error instanceof Error ? error.message : String(error));
  }
}

export async function fetchUrl(input: Record<string, unknown>, deps: WebToolDeps): Promise<string> {
  const url = typeof input.url === 'string' ? input.url.trim() : '';
  const prompt = typeof input.prompt === 'string' ? input.prompt.trim() : '';
  if (!url) return 'Error: url is required.';
  if (!/^https?:\/\//i.test(url)) return 'Error: only http/https URLs allowed.';
  if (!window.api?.util?.fetchUrl) return 'Error: IPC unavailable.';
  deps.openBrowserTab?.(url);
  const reply: unknown = await window.api.util.fetchUrl({ url });
  if (typeof reply !== 'object' || reply === null) return 'Error: invalid response from fetchUrl';
  if ('error' in reply) return `Error: ${String(reply.error)}`;
  if ('redirect' in reply) return redirectText(reply.redirect as { statusCode: number; originalUrl: string; redirectUrl: string }, prompt);
  const whole = 'text' in reply && typeof reply.text === 'string' ? reply.text : '';
  const text = whole.length > PAGE_TEXT_CHARS ? `${whole.slice(0, PAGE_TEXT_CHARS)}\n\n[Content truncated due to length...]` : whole;
  if (!prompt) return `Fetched from ${url}:\n\n${text}`;
  return extract(url, text, prompt, deps.provider ?? 'openai');
}

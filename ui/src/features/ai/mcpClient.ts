import type { McpCallReply } from '../../types/api';

export interface McpDiscoveredTool {
  name: string;
  description: string;
  inputSchema: Record<string, unknown>;
  qualifiedName: string;
  serverName: string;
  serverUrl: string;
}

export interface McpServerResource {
  uri: string;
  name?: string;
  description?: string;
  mimeType?: string;
}

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);
const textOf = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

// Per server URL: its tools, or the mark of a failed discovery, for as long as the page lives.
const discoveryCache = new Map<string, McpDiscoveredTool[] | 'failed'>();

async function request(url: string, method: string, params?: unknown): Promise<unknown> {
  const reply: McpCallReply = await window.api.util.mcpCall({ url, method, params });
  if ('error' in reply) throw new Error(reply.error);
  return reply.result;
}

export function invalidateMcpToolCache(url?: string): void {
  if (url === undefined) discoveryCache.clear();
  else discoveryCache.delete(url);
}

/**
 * Opens the server's session: servers that keep sessions refuse every other method before it.
 * Its answer and its failure are ignored; a server without sessions answers what follows alike.
 */
export async function openMcpSession(url: string): Promise<void> {
  await request(url, 'initialize', { protocolVersion: '2024-11-05', capabilities: { tools: {} }, clientInfo: { name: 'Vantrel', version: '1.0' } }).catch(() => undefined);
}

/** The tools of a server, discovered once per URL; a failed discovery answers none until the cache entry goes. */
export async function discoverMcpTools(serverName: string, serverUrl: string): Promise<McpDiscoveredTool[]> {
  const cached = discoveryCache.get(serverUrl);
  if (cached !== undefined) return cached === 'failed' ? [] : cached;
  try {
    await openMcpSession(serverUrl);
    const result = await request(serverUrl, 'tools/list', {});
    const entries = isObject(result) && Array.isArray(result.tools) ? result.tools : [];
    const tools = entries
      .filter((entry): entry is Loose => isObject(entry) && typeof entry.name === 'string' && entry.name !== '')
      .map((entry) => {
        const name = entry.name as string;
        return {
          name,
          description: textOf(entry.description) || `MCP tool: ${name}`,
          inputSchema: isObject(entry.inputSchema) ? entry.inputSchema : { type: 'object' },
          qualifiedName: `mcp__${serverName}__${name}`,
          serverName,
          serverUrl,
        };
      });
    discoveryCache.set(serverUrl, tools);
    return tools;
  } catch (error) {
    console.warn(`[MCP] Failed to discover tools from ${serverName} (${serverUrl}):`, error);
    discoveryCache.set(serverUrl, 'failed');
    return [];
  }
}

function partText(part: unknown): string {
  if (!isObject(part)) return String(part ?? '');
  if (part.type === 'text') return textOf(part.text) ?? '';
  if (part.type === 'image') return `[image: ${textOf(part.mimeType) ?? 'unknown'}]`;
  if (part.type === 'resource') {
    const resource = isObject(part.resource) ? part.resource : part;
    return `[resource: ${textOf(resource.uri) ?? 'unknown'}]`;
  }
  return JSON.stringify(part);
}

/** Runs a tool and answers its output as text; a result marked as an error fails with its text. */
export async function callMcpTool(serverUrl: string, toolName: string, args: Record<string, unknown>): Promise<string> {
  const result = await request(serverUrl, 'tools/call', { name: toolName, arguments: args });
  if (!isObject(result)) return result === undefined || result === null || result === '' ? '(no output)' : String(result);
  const parts = Array.isArray(result.content) ? result.content : null;
  if (result.isError) {
    const text = parts ? parts.map((part) => (isObject(part) ? (textOf(part.text) ?? '') : '')).join('\n') : (textOf(result.text) ?? '');
    throw new Error(`MCP tool error: ${text.slice(0, 1000)}`);
  }
  if (parts) return parts.map(partText).filter((text) => text !== '').join('\n');
  if (typeof result.text === 'string') return result.text;
  return JSON.stringify(result, null, 2);
}

export async function listMcpResources(serverUrl: string): Promise<McpServerResource[]> {
  const result = await request(serverUrl, 'resources/list', {});
  const entries = isObject(result) && Array.isArray(result.resources) ? result.resources : [];
  return entries
    .filter((entry): entry is Loose => isObject(entry) && typeof entry.uri === 'string' && entry.uri !== '')
    .map((entry) => ({
      uri: entry.uri as string,
      ...(textOf(entry.name) !== undefined ? { name: entry.name as string } : {}),
      ...(textOf(entry.description) !== undefined ? { description: entry.description as string } : {}),
      ...(textOf(entry.mimeType) !== undefined ? { mimeType: entry.mimeType as string } : {}),
    }));
}

export async function readMcpResource(serverUrl: string, uri: string): Promise<string> {
  const result = await request(serverUrl, 'resources/read', { uri });
  const contents = isObject(result) && Array.isArray(result.contents) ? result.contents : [];
  const text = contents
    .map((entry) => (isObject(entry) && typeof entry.text === 'string' ? entry.text : isObject(entry) && typeof entry.uri === 'string' ? `[resource] ${entry.uri}` : JSON.stringify(entry)))
    .join('\n');
  return text === '' ? '(empty resource)' : text;
}

/** The system prompt's section naming every discovered tool, grouped by server. */
export function buildMcpSystemNote(tools: McpDiscoveredTool[]): string {
  if (tools.length === 0) return '';
  const servers = [...new Set(tools.map((tool) => tool.serverName))];
  const lines = ['', '---', 'MCP TOOLS (call via mcp_call tool):'];
  for (const server of servers) {
    lines.push(`Server: ${server}`);
    for (const tool of tools.filter((one) => one.serverName === server)) lines.push(`  • ${tool.name} — ${tool.description}`);
  }
  lines.push('To call: mcp_call { server: "<server-name>", tool: "<tool-name>", arguments: {...} }');
  return lines.join('\n');
}

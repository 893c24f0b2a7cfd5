import { providerTransport, type ProviderTransport } from '../lib/providerTransport';
import { readSseStream } from '../lib/sse';
import type { McpCallReply, McpCallRequest } from '../types/api';


interface JsonRpcReply {
  id?: unknown;
  result?: unknown;
  error?: { message?: unknown };
}

// Servers that keep sessions name one in their first answer; every later request carries it.
const sessionIds = new Map<string, string>();
let nextRequestId = 1;

const isReplyTo = (id: number) => (value: unknown): value is JsonRpcReply =>
  typeof value === 'object' && value !== null && (value as JsonRpcReply).id === id && ('result' in value || 'error' in value);

function findReply(parsed: unknown, id: number): JsonRpcReply | undefined {
  return (Array.isArray(parsed) ? parsed : [parsed]).find(isReplyTo(id));
}

// An event-stream answer may carry notifications before the reply; reading stops at the reply.
async function replyFromEventStream(body: ReadableStream<Uint8Array>, id: number): Promise<JsonRpcReply | undefined> {
  const found = new AbortController();
  let reply: JsonRpcReply | undefined;
  try {
    await readSseStream(
      body,
      (event) => {
        if (reply) return;
        try {
          reply = findReply(JSON.parse(event.data), id);
        } catch {
          return;
        }
        if (reply) found.abort();
      },
      found.signal,
    );
  } catch (error) {
    if (!found.signal.aborted) throw error;
  }
  return reply;
}

/** One JSON-RPC 2.0 request to an MCP server over HTTP: its `result`, or an `error` text for every failure. */
export async function mcpCall(request: McpCallRequest, transport: ProviderTransport = providerTransport()): Promise<McpCallReply> {
  if (!/^https?:\/\//i.test(request.url)) return { error: 'MCP servers are reached over http or https only' };
  const id = nextRequestId++;
  const headers: Record<string, string> = { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' };
  const sessionId = sessionIds.get(request.url);
  if (sessionId) headers['Mcp-Session-Id'] = sessionId;
  try {
    const response = await transport(request.url, {
      method: 'POST',
      headers,
      body: JSON.stringify({ jsonrpc: '2.0', id, method: request.method, ...(request.params === undefined ? {} : { params: request.params }) }),
    });
    const newSession = response.headers.get('mcp-session-id');
    if (newSession) sessionIds.set(request.url, newSession);
    // The server forgot the session: the next initialize starts a new one.
    if (response.status === 404 && sessionId) sessionIds.delete(request.url);
    if (!response.ok) return { error: `HTTP ${response.status}: ${(await response.text()).slice(0, 500)}` };
    const eventStream = (response.headers.get('content-type') ?? '').includes('text/event-stream');
    let reply: JsonRpcReply | undefined;
    if (eventStream && response.body) {
      reply = await replyFromEventStream(response.body, id);
    } else {
      const text = await response.text();
      reply = text.trim() === '' ? undefined : findReply(JSON.parse(text), id);
    }
    if (!reply) return { error: `The MCP server sent no reply to ${request.method}` };
    if (reply.error) return { error: typeof reply.error.message === 'string' ? reply.error.message : JSON.stringify(reply.error) };
    return { result: reply.result };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

import { afterEach, describe, expect, it } from 'vitest';
import { startFakeMcp, type FakeMcp } from '../../../tests/fakes/fake_mcp.mjs';
import { nodeTransport } from '../../../tests/fakes/node_transport.mjs';
import { mcpCall } from './mcpCall';

const echo = { name: 'echo', call: (args: Record<string, unknown>) => ({ content: [{ type: 'text', text: String(args.text) }] }) };
let server: FakeMcp | undefined;
afterEach(async () => {
  await server?.close();
  server = undefined;
});

describe('mcpCall: one JSON-RPC 2.0 request over HTTP', () => {
  it.each(['json', 'event-stream'] as const)('answers the result of a %s reply, as a JSON-RPC 2.0 request', async (answer) => {
    server = await startFakeMcp({ tools: [echo], answer });
    expect(await mcpCall({ url: server.url, method: 'tools/call', params: { name: 'echo', arguments: { text: 'hi' } } }, nodeTransport)).toEqual({
      result: { content: [{ type: 'text', text: 'hi' }] },
    });
    const [{ body, headers }] = server.requests;
    expect(body).toMatchObject({ jsonrpc: '2.0', method: 'tools/call', params: { name: 'echo', arguments: { text: 'hi' } } });
    expect(typeof body.id).toBe('number');
    expect(headers.accept).toBe('application/json, text/event-stream');
  });

  it('carries the session id the server named in every later request', async () => {
    server = await startFakeMcp({ tools: [echo], sessions: true });
    await mcpCall({ url: server.url, method: 'initialize', params: {} }, nodeTransport);
    expect(await mcpCall({ url: server.url, method: 'tools/list' }, nodeTransport)).toEqual({ result: { tools: [{ name: 'echo', inputSchema: { type: 'object' } }] } });
    expect(server.requests.map((request) => request.headers['mcp-session-id'])).toEqual([undefined, server.sessionId]);
  });

  it('answers the error of a JSON-RPC error reply, of an HTTP failure and of an unreachable server', async () => {
    server = await startFakeMcp({ sessions: true });
    expect(await mcpCall({ url: server.url, method: 'tools/list' }, nodeTransport)).toEqual({ error: 'HTTP 400: missing or unknown Mcp-Session-Id' });
    await mcpCall({ url: server.url, method: 'initialize' }, nodeTransport);
    expect(await mcpCall({ url: server.url, method: 'nope' }, nodeTransport)).toEqual({ error: 'Method not found: nope' });
    const url = server.url;
    await server.close();
    server = undefined;
    expect(await mcpCall({ url, method: 'tools/list' }, nodeTransport)).toMatchObject({ error: expect.stringMatching(/^fetch failed/) });
    expect(await mcpCall({ url: 'file:///etc/passwd', method: 'tools/list' }, nodeTransport)).toEqual({ error: 'MCP servers are reached over http or https only' });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startFakeMcp, type FakeMcp } from '../../../../tests/fakes/fake_mcp.mjs';
import { nodeTransport } from '../../../../tests/fakes/node_transport.mjs';
import { mcpCall } from '../../services/mcpCall';
import type { VantrelApi } from '../../types/api';
import { buildMcpSystemNote, callMcpTool, discoverMcpTools, invalidateMcpToolCache, listMcpResources, readMcpResource } from './index';

const tools = [
  { name: 'echo', description: 'Echoes text', inputSchema: { type: 'object', required: ['text'] }, call: (args: Record<string, unknown>) => ({ content: [{ type: 'text', text: String(args.text) }, { type: 'text', text: '' }, { type: 'image', mimeType: 'image/png' }, { type: 'resource', resource: { uri: 'file:///a' } }] }) },
  { name: 'fails', call: () => ({ isError: true, content: [{ type: 'text', text: 'x'.repeat(1200) }] }) },
  { name: 'plain', call: () => ({ text: 'just text' }) },
  { name: 'odd', call: () => ({ value: 1 }) },
];
let server: FakeMcp;

beforeEach(async () => {
  invalidateMcpToolCache();
  server = await startFakeMcp({ tools, resources: [{ uri: 'mem://notes', name: 'Notes', mimeType: 'text/plain', text: 'remember this' }], answer: 'event-stream', sessions: true });
  window.api = { util: { mcpCall: (request) => mcpCall(request, nodeTransport) } } as VantrelApi;
});
afterEach(async () => {
  await server.close();
});

describe('the MCP client against a loopback MCP server', () => {
  it('discovers tools once per URL, after an initialize naming the client', async () => {
    const found = await discoverMcpTools('my-tools', server.url);
    expect(found[0]).toEqual({ name: 'echo', description: 'Echoes text', inputSchema: { type: 'object', required: ['text'] }, qualifiedName: 'mcp__my-tools__echo', serverName: 'my-tools', serverUrl: server.url });
    expect(found[1].description).toBe('MCP tool: fails');
    expect(server.requests[0].body.params).toEqual({ protocolVersion: '2024-11-05', capabilities: { tools: {} }, clientInfo: { name: 'Vantrel', version: '1.0' } });
    await discoverMcpTools('my-tools', server.url);
    expect(server.requests.map((request) => request.body.method)).toEqual(['initialize', 'tools/list']);
  });

  it('a failed discovery answers no tools until its cache entry is emptied', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const url = server.url;
    await server.close();
    expect(await discoverMcpTools('gone', url)).toEqual([]);
    expect(warn.mock.calls[0][0]).toBe(`[MCP] Failed to discover tools from gone (${url}):`);
    server = await startFakeMcp({ tools });
    window.api = { util: { mcpCall: (request) => mcpCall(request, nodeTransport) } } as VantrelApi;
    expect(await discoverMcpTools('gone', url)).toEqual([]);
    invalidateMcpToolCache(url);
    expect((await discoverMcpTools('back', server.url)).length).toBe(4);
  });

  it.each([
    ['echo', { text: 'hi' }, 'hi\n[image: image/png]\n[resource: file:///a]'],
    ['plain', {}, 'just text'],
    ['odd', {}, JSON.stringify({ value: 1 }, null, 2)],
  ])('calling %s answers its output as text', async (name, args, expected) => {
    await discoverMcpTools('t', server.url);
    expect(await callMcpTool(server.url, name, args)).toBe(expected);
  });

  it('a tool result marked as an error fails with its first 1000 characters; a JSON-RPC error fails with its message', async () => {
    await discoverMcpTools('t', server.url);
    await expect(callMcpTool(server.url, 'fails', {})).rejects.toThrow(`MCP tool error: ${'x'.repeat(1000)}`);
    await expect(callMcpTool(server.url, 'missing', {})).rejects.toThrow('Unknown tool: missing');
  });

  it('lists and reads resources', async () => {
    await discoverMcpTools('t', server.url);
    expect(await listMcpResources(server.url)).toEqual([{ uri: 'mem://notes', name: 'Notes', mimeType: 'text/plain' }]);
    expect(await readMcpResource(server.url, 'mem://notes')).toBe('remember this');
  });
});

describe('buildMcpSystemNote', () => {
  it('is empty without tools and groups tools by server in order of first appearance', () => {
    expect(buildMcpSystemNote([])).toBe('');
    const tool = (serverName: string, name: string) => ({ name, description: `does ${name}`, inputSchema: {}, qualifiedName: '', serverName, serverUrl: '' });
    expect(buildMcpSystemNote([tool('b', 'one'), tool('a', 'two'), tool('b', 'three')])).toBe(
      [
        '',
        '---',
        'MCP TOOLS (call via mcp_call tool):',
        'Server: b',
        '  • one — does one',
        '  • three — does three',
        'Server: a',
        '  • two — does two',
        'To call: mcp_call { server: "<server-name>", tool: "<tool-name>", arguments: {...} }',
      ].join('\n'),
    );
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startFakeMcp, type FakeMcp } from '../../../../../tests/fakes/fake_mcp.mjs';
import { nodeTransport } from '../../../../../tests/fakes/node_transport.mjs';
import { mcpCall } from '../../../services/mcpCall';
import type { VantrelApi } from '../../../types/api';
import { invalidateMcpToolCache } from '../mcpClient';
import { loadMcpToolsContext } from './mcpContext';

let files: FakeMcp;
let tickets: FakeMcp;
beforeEach(async () => {
  invalidateMcpToolCache();
  files = await startFakeMcp({ tools: [{ name: 'list', description: 'Lists files' }] });
  tickets = await startFakeMcp({ tools: [{ name: 'open', description: 'Opens a ticket' }] });
  window.api = { util: { mcpCall: (request) => mcpCall(request, nodeTransport) } } as VantrelApi;
});
afterEach(async () => {
  await files.close();
  await tickets.close();
});

const server = (name: string, url: string, enabled = true) => ({ id: name, name, url, enabled });

describe('loadMcpToolsContext', () => {
  it('names the tools of every enabled server and asks no disabled one', async () => {
    const note = await loadMcpToolsContext({ mcpServers: [server('files', files.url), server('tickets', tickets.url, false)] });
    expect(note).toContain('MCP TOOLS (call via mcp_call tool):\nServer: files\n  • list — Lists files');
    expect(note).not.toContain('tickets');
    expect(tickets.requests).toEqual([]);
  });

  it('gives the tools of both enabled servers, and nothing without enabled servers', async () => {
    const both = await loadMcpToolsContext({ mcpServers: [server('files', files.url), server('tickets', tickets.url)] });
    expect(both).toContain('Server: tickets\n  • open — Opens a ticket');
    expect(await loadMcpToolsContext({ mcpServers: [server('tickets', tickets.url, false)] })).toBe('');
  });

  it('leaves out a server that does not answer', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const url = tickets.url;
    await tickets.close();
    tickets = await startFakeMcp();
    const note = await loadMcpToolsContext({ mcpServers: [server('files', files.url), server('gone', url)] });
    expect(note).toContain('Server: files');
    expect(note).not.toContain('gone');
    vi.restoreAllMocks();
  });
});

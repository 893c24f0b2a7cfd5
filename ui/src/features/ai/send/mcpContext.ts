// The system prompt's note on the tools of the enabled MCP servers.
import type { AgentSettings } from '../agentSettings';
import { buildMcpSystemNote, discoverMcpTools } from '../mcpClient';

export async function loadMcpToolsContext(settings: Pick<AgentSettings, 'mcpServers'>): Promise<string> {
  const servers = settings.mcpServers.filter((server) => server.enabled);
  if (servers.length === 0) return '';
  try {
    const found = await Promise.all(servers.map((server) => discoverMcpTools(server.name, server.url)));
    return buildMcpSystemNote(found.flat());
  } catch {
    return '';
  }
}

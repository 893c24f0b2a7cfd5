// mcp_call and the resource tools, over the MCP client and the servers enabled in the settings.
import type { McpServer } from '../agentSettings';
import { callMcpTool, discoverMcpTools, listMcpResources, readMcpResource } from '../mcpClient';

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
const isPlainObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const enabledNamed = (servers: readonly McpServer[], name: string) => servers.find((server) => server.enabled && server.name === name);

export async function mcpCall(input: Record<string, unknown>, servers: readonly McpServer[]): Promise<string> {
  const serverName = trimmed(input.server);
  const toolName = trimmed(input.tool);
  if (!serverName || !toolName) return 'Error: server and tool are required for mcp_call.';
  const server = enabledNamed(servers, serverName);
  if (!server) return `Error: MCP server "${serverName}" not found or not enabled in Settings → AI → MCP Servers.`;
  const tools = await discoverMcpTools(server.name, server.url);
  const tool = tools.find((entry) => entry.name === toolName);
  if (!tool) return `Error: Tool "${toolName}" not found on server "${serverName}". Available: ${tools.map((entry) => entry.name).join(', ') || 'none discovered'}`;
  const args = isPlainObject(input.arguments) ? input.arguments : {};
  const required = Array.isArray(tool.inputSchema.required) ? tool.inputSchema.required.filter((key): key is string => typeof key === 'string') : [];
  const missing = required.filter((key) => !(key in args));
  if (missing.length > 0) return `Error: mcp_call missing required arguments for "${toolName}": ${missing.join(', ')}`;
  try {
    return (await callMcpTool(server.url, toolName, args)) || '(no output)';
  } catch (error) {
    return `Error: ${messageOf(error)}`;
  }
}

export async function listResources(input: Record<string, unknown>, servers: readonly McpServer[]): Promise<string> {
  const enabled = servers.filter((server) => server.enabled);
  if (enabled.length === 0) return 'No enabled MCP servers found.';
  const serverName = trimmed(input.server);
  const chosen = serverName ? enabled.filter((server) => server.name === serverName) : enabled;
  if (chosen.length === 0) return `Error: MCP server "${serverName}" not found or not enabled.`;
  try {
    const lists = await Promise.all(chosen.map((server) => listMcpResources(server.url)));
    const resources = lists.flat();
    if (resources.length === 0) return 'No resources found. MCP servers may still provide tools even if they have no resources.';
    return JSON.stringify(resources, null, 2);
  } catch (error) {
    return `Error: ${messageOf(error)}`;
  }
}

export async function readResource(input: Record<string, unknown>, servers: readonly McpServer[]): Promise<string> {
  const serverName = trimmed(input.server);
  const uri = trimmed(input.uri);
  if (!serverName || !uri) return 'Error: server and uri are required.';
  const server = enabledNamed(servers, serverName);
  if (!server) return `Error: MCP server "${serverName}" not found or not enabled.`;
  try {
    return await readMcpResource(server.url, uri);
  } catch (error) {
    return `Error: ${messageOf(error)}`;
  }
}

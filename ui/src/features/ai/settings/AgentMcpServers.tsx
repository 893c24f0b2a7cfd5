import { useState } from 'react';
import { randomId } from '../../../lib/randomId';
import type { McpServer } from '../agentSettings';
import { removeMcpServer, saveMcpServer, updateMcpServer } from '../agentSettingsEdits';
import { invalidateMcpToolCache, openMcpSession } from '../mcpClient';
import type { AgentPartProps } from './AgentSafety';
import { AgentSectionHeading, MiniSwitch } from './ToggleCard';

interface TestResult {
  serverId: string;
  ok: boolean;
  text: string;
}

/** The line a connection test shows: the server's error, or how many tools it listed. */
export async function testMcpServer(url: string): Promise<{ ok: boolean; text: string }> {
  try {
    await openMcpSession(url);
    const reply = await window.api.util.mcpCall({ url, method: 'tools/list' });
    if ('error' in reply) return { ok: false, text: reply.error };
    const tools = (reply.result as { tools?: unknown } | null)?.tools;
    return { ok: true, text: `Connected — ${Array.isArray(tools) ? tools.length : '?'} tool(s) discovered` };
  } catch (error) {
    return { ok: false, text: error instanceof Error ? error.message : String(error) };
  }
}

function ServerForm({ initial, onSave, onCancel }: { initial: McpServer; onSave: (server: McpServer) => void; onCancel: () => void }) {
  const [name, setName] = useState(initial.name);
  const [url, setUrl] = useState(initial.url);
  const [description, setDescription] = useState(initial.description ?? '');
  const canSave = name.trim() !== '' && url.trim() !== '';
  return (
    <div className="ai-settings__item ai-settings__new-item">
      <div className="ai-settings__grow ai-settings__form">
        <input className="settings-v2__input" aria-label="Server name" placeholder="Server name (e.g. my-tools)" autoFocus value={name} onChange={(event) => setName(event.target.value)} />
        <input className="settings-v2__input" aria-label="Server URL" type="url" placeholder="http://127.0.0.1:3000/mcp" spellCheck={false} value={url} onChange={(event) => setUrl(event.target.value)} />
        <input className="settings-v2__input" aria-label="Server description" placeholder="Description (optional)" value={description} onChange={(event) => setDescription(event.target.value)} />
        <div className="settings-v2__inline-form">
          <button
            type="button"
            className="settings-v2__teal-button"
            disabled={!canSave}
            onClick={() => onSave({ id: initial.id, name: name.trim(), url: url.trim(), enabled: initial.enabled, ...(description.trim() ? { description: description.trim() } : {}) })}
          >
            Save
          </button>
          <button type="button" className="settings-v2__ghost-button" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}

export function AgentMcpServers({ settings, update }: AgentPartProps) {
  // The server whose form is open ('new' for an added one), one at a time.
  const [editing, setEditing] = useState<string | null>(null);
  const [result, setResult] = useState<TestResult | null>(null);
  const servers = settings.mcpServers;

  const test = async (server: McpServer) => {
    setResult(null);
    const outcome = await testMcpServer(server.url);
    setResult({ serverId: server.id, ...outcome });
  };
  const save = (previous: McpServer | null, server: McpServer) => {
    if (previous) invalidateMcpToolCache(previous.url);
    update(saveMcpServer(server));
    setEditing(null);
  };
  const remove = (server: McpServer) => {
    invalidateMcpToolCache(server.url);
    update(removeMcpServer(server.id));
    if (editing === server.id) setEditing(null);
  };

  return (
    <section className="ai-settings__agent-section">
      <AgentSectionHeading icon="plug" title="MCP Servers" description="Configure HTTP/HTTPS MCP servers. Their tools are available to the agent during a session." />
      {servers.length === 0 && editing === null && (
        <div className="ai-settings__empty">
          <div className="ai-settings__item-name">No MCP servers</div>
          <div className="settings-v2__hint">Add an HTTP/HTTPS MCP server to give the agent access to external tools and APIs.</div>
        </div>
      )}
      {servers.map((server) =>
        editing === server.id ? (
          <ServerForm key={server.id} initial={server} onSave={(next) => save(server, next)} onCancel={() => setEditing(null)} />
        ) : (
          <div key={server.id} className="ai-settings__item">
            <MiniSwitch label={`${server.name}: ${server.enabled ? 'enabled' : 'disabled'}`} checked={server.enabled} onChange={(on) => update(updateMcpServer(server.id, { enabled: on }))} />
            <div className="ai-settings__grow ai-settings__clip">
              <div className={`ai-settings__item-name${server.enabled ? '' : ' is-dim'}`}>{server.name}</div>
              <div className="ai-settings__url">{server.url}</div>
              {result?.serverId === server.id && <div className={result.ok ? 'ai-settings__result-ok' : 'ai-settings__result-error'}>{result.text}</div>}
            </div>
            <button type="button" className="settings-v2__ghost-button" title="Test connection" onClick={() => void test(server)}>
              test
            </button>
            <button type="button" className="settings-v2__ghost-button" onClick={() => setEditing(server.id)}>
              edit
            </button>
            <button type="button" className="settings-v2__ghost-button" onClick={() => remove(server)}>
              remove
            </button>
          </div>
        ),
      )}
      {editing === 'new' ? (
        <ServerForm initial={{ id: randomId(), name: '', url: '', enabled: true }} onSave={(server) => save(null, server)} onCancel={() => setEditing(null)} />
      ) : (
        editing === null && (
          <button type="button" className="settings-v2__ghost-button ai-settings__start" onClick={() => setEditing('new')}>
            Add MCP Server
          </button>
        )
      )}
    </section>
  );
}

import { useAgentSettings } from '../useAgentSettings';
import { AgentExecution } from './AgentExecution';
import { AgentInstructions } from './AgentInstructions';
import { AgentMcpServers } from './AgentMcpServers';
import { AgentRuntime } from './AgentRuntime';
import { AgentSafety } from './AgentSafety';

export function AgentSection() {
  const [settings, update] = useAgentSettings();
  const parts = [
    ['safety', AgentSafety],
    ['execution', AgentExecution],
    ['instructions', AgentInstructions],
    ['mcp', AgentMcpServers],
    ['runtime', AgentRuntime],
  ] as const;
  return (
    <div className="ai-settings__agent">
      <h2 className="ai-settings__agent-title">Agent Configuration</h2>
      {parts.map(([id, Part], index) => (
        <div key={id}>
          {index > 0 && <hr className="ai-settings__divider" />}
          <Part settings={settings} update={update} />
        </div>
      ))}
    </div>
  );
}

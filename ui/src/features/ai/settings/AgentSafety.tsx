import { useState } from 'react';
import type { AgentPermissionMode } from '../../../types/aiRuntime';
import { randomId } from '../../../lib/randomId';
import type { AgentRuntimePermissionRule, AgentSettings } from '../agentSettings';
import { addDenyPattern, addPermissionRule, removeDenyPattern, removePermissionRule, setAgentSetting, setRuntimeSetting, updatePermissionRule, type AgentSettingsEdit } from '../agentSettingsEdits';
import { PERMISSION_MODES } from './permissionModes';
import { PulledModeNotice } from './PulledModeNotice';
import { AgentSectionHeading, ToggleCard } from './ToggleCard';

export interface AgentPartProps {
  settings: AgentSettings;
  update: (edit: AgentSettingsEdit) => void;
}

function RuleRow({ rule, update }: { rule: AgentRuntimePermissionRule; update: AgentPartProps['update'] }) {
  return (
    <div className="ai-settings__rule">
      <select className="settings-v2__input settings-v2__input--mini" aria-label="Rule action" value={rule.action} onChange={(event) => update(updatePermissionRule(rule.id, { action: event.target.value as AgentRuntimePermissionRule['action'] }))}>
        <option value="allow">Allow</option>
        <option value="ask">Ask</option>
        <option value="deny">Deny</option>
      </select>
      <select className="settings-v2__input settings-v2__input--mini" aria-label="Rule scope" value={rule.scope} onChange={(event) => update(updatePermissionRule(rule.id, { scope: event.target.value as AgentRuntimePermissionRule['scope'] }))}>
        <option value="path_prefix">Path prefix</option>
        <option value="command_prefix">Command prefix</option>
      </select>
      <input
        className="settings-v2__input settings-v2__input--mini ai-settings__grow"
        aria-label="Rule value"
        placeholder={rule.scope === 'path_prefix' ? '/workspace/path' : 'git status'}
        spellCheck={false}
        value={rule.value}
        onChange={(event) => update(updatePermissionRule(rule.id, { value: event.target.value }))}
      />
      <button type="button" className="settings-v2__ghost-button" onClick={() => update(removePermissionRule(rule.id))}>
        Remove
      </button>
    </div>
  );
}

export function AgentSafety({ settings, update }: AgentPartProps) {
  const [pattern, setPattern] = useState('');
  const runtime = settings.agentRuntime;
  const rules = runtime.permissionRules;
  const addPattern = () => {
    if (!pattern.trim()) return;
    update(addDenyPattern(pattern));
    setPattern('');
  };
  return (
    <section className="ai-settings__agent-section">
      <AgentSectionHeading icon="shield" title="Safety" />
      <label className="ai-settings__field">
        <span className="ai-settings__field-title">Permission Mode</span>
        <span className="settings-v2__hint">Controls how much the agent can do without asking you first.</span>
        <select className="settings-v2__input" value={runtime.permissionMode} onChange={(event) => update(setRuntimeSetting('permissionMode', event.target.value as AgentPermissionMode))}>
          {PERMISSION_MODES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <PulledModeNotice current={runtime.permissionMode} update={update} />
      {runtime.permissionMode !== 'bypass_permissions' && (
        <>
          <ToggleCard title="Allow file writes" description="Create and overwrite files without confirmation." checked={settings.allowFileWrite} onChange={(on) => update(setAgentSetting('allowFileWrite', on))} />
          <ToggleCard title="Allow file removes" description="Delete files and directories without approval." checked={settings.allowFileRemove} onChange={(on) => update(setAgentSetting('allowFileRemove', on))} />
        </>
      )}
      <div className="ai-settings__field">
        <span className="ai-settings__field-title">File Read Deny Patterns</span>
        <span className="settings-v2__hint">Files matching these patterns will never be read by the agent (prefix match).</span>
        <span className="settings-v2__hint">
          Protect secrets like <code>.env</code>, <code>*.key</code> and <code>id_rsa</code>
        </span>
        <div className="settings-v2__inline-form">
          <input
            className="settings-v2__input ai-settings__grow"
            aria-label="File read deny pattern"
            placeholder="e.g. .env, *.key, id_rsa, secrets/"
            spellCheck={false}
            value={pattern}
            onChange={(event) => setPattern(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') addPattern();
            }}
          />
          <button type="button" className="settings-v2__teal-button" disabled={!pattern.trim()} onClick={addPattern}>
            Add
          </button>
        </div>
        <div className="ai-settings__chips">
          {settings.fileReadDenyPatterns.map((one) => (
            <span key={one} className="ai-settings__chip">
              <code>{one}</code>
              <button type="button" aria-label={`Remove pattern ${one}`} onClick={() => update(removeDenyPattern(one))}>
                ×
              </button>
            </span>
          ))}
        </div>
      </div>
      <div className="ai-settings__field">
        <span className="ai-settings__field-title">Permission Rules</span>
        <span className="settings-v2__hint">Fine-grained overrides: always allow a path, always deny a command, or always ask before running a prefix. Evaluated before the global Permission Mode setting.</span>
        <span className="settings-v2__hint">{rules.length === 0 ? 'No custom rules — using global permission mode.' : `${rules.length} ${rules.length === 1 ? 'rule' : 'rules'} configured.`}</span>
        {rules.map((rule) => (
          <RuleRow key={rule.id} rule={rule} update={update} />
        ))}
        <button type="button" className="settings-v2__ghost-button ai-settings__start" onClick={() => update(addPermissionRule(randomId()))}>
          Add rule
        </button>
      </div>
    </section>
  );
}

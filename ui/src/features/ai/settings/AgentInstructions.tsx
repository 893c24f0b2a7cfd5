import { useState } from 'react';
import { randomId } from '../../../lib/randomId';
import { readSavedWorkspaces } from '../../savedWorkspaces';
import { addSkill, removeSkill, setAgentSetting, updateSkill } from '../agentSettingsEdits';
import type { AgentPartProps } from './AgentSafety';
import { AgentSectionHeading, MiniSwitch } from './ToggleCard';

function toggled(ids: string[], id: string): string[] {
  return ids.includes(id) ? ids.filter((one) => one !== id) : [...ids, id];
}

function WorkspaceChip({ label, checked, onToggle, name }: { label: string; checked: boolean; onToggle: () => void; name: string }) {
  return (
    <button type="button" role="checkbox" aria-checked={checked} aria-label={label} className={`ai-settings__chip ai-settings__chip--pick${checked ? ' is-on' : ''}`} onClick={onToggle}>
      {name}
    </button>
  );
}

export function AgentInstructions({ settings, update }: AgentPartProps) {
  const [workspaces] = useState(() => readSavedWorkspaces());
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [instructions, setInstructions] = useState('');
  const [picked, setPicked] = useState<string[]>([]);
  const canAdd = name.trim() !== '' && instructions.trim() !== '';

  const add = () => {
    if (!canAdd) return;
    update(addSkill({ id: randomId(), name: name.trim(), description: description.trim(), instructions: instructions.trim(), enabled: true, workspaceIds: picked }));
    setName('');
    setDescription('');
    setInstructions('');
    setPicked([]);
  };

  return (
    <section className="ai-settings__agent-section">
      <AgentSectionHeading icon="book" title="Instructions" />
      <label className="ai-settings__field">
        <span className="ai-settings__field-title">Global Instructions</span>
        <textarea
          className="settings-v2__input ai-settings__textarea"
          placeholder="e.g. Always use English for comments. Prefer apt over snap. This is Ubuntu 22.04."
          value={settings.customInstructions}
          onChange={(event) => update(setAgentSetting('customInstructions', event.target.value))}
        />
      </label>
      <div className="ai-settings__field">
        <span className="ai-settings__field-title">Skills</span>
        <span className="settings-v2__hint">Modular instructions injected into the agent context. Each skill can be scoped to specific workspaces.</span>
        {settings.skills.map((skill) => (
          <div key={skill.id} className="ai-settings__item">
            <MiniSwitch label={`${skill.name} skill ${skill.enabled ? 'enabled' : 'disabled'}`} checked={skill.enabled} onChange={(on) => update(updateSkill(skill.id, (one) => ({ ...one, enabled: on })))} />
            <div className="ai-settings__grow">
              <div className="ai-settings__item-name">{skill.name}</div>
              {skill.description && <div className="settings-v2__hint">{skill.description}</div>}
              {workspaces.length > 0 && (
                <div className="ai-settings__chips">
                  {workspaces.map((workspace) => (
                    <WorkspaceChip
                      key={workspace.id}
                      name={workspace.name}
                      label={`Link to workspace ${workspace.name}`}
                      checked={skill.workspaceIds.includes(workspace.id)}
                      onToggle={() => update(updateSkill(skill.id, (one) => ({ ...one, workspaceIds: toggled(one.workspaceIds, workspace.id) })))}
                    />
                  ))}
                </div>
              )}
              <pre className="ai-settings__skill-text">{skill.instructions}</pre>
            </div>
            <button type="button" className="settings-v2__ghost-button" aria-label={`Remove skill ${skill.name}`} onClick={() => update(removeSkill(skill.id))}>
              ×
            </button>
          </div>
        ))}
      </div>
      <div className="ai-settings__field ai-settings__new-item">
        <span className="ai-settings__field-title">New Skill</span>
        {workspaces.length > 0 && (
          <>
            <span className="settings-v2__hint">Workspaces</span>
            <div className="ai-settings__chips">
              {workspaces.map((workspace) => (
                <WorkspaceChip
                  key={workspace.id}
                  name={workspace.name}
                  label={`Link new skill to workspace ${workspace.name}`}
                  checked={picked.includes(workspace.id)}
                  onToggle={() => setPicked(toggled(picked, workspace.id))}
                />
              ))}
            </div>
          </>
        )}
        <input className="settings-v2__input" placeholder="Name (e.g. Docker Expert)" value={name} onChange={(event) => setName(event.target.value)} />
        <input className="settings-v2__input" placeholder="Description (optional)" value={description} onChange={(event) => setDescription(event.target.value)} />
        <textarea className="settings-v2__input ai-settings__textarea" placeholder="Instructions (e.g. Always use multi-stage builds.)" value={instructions} onChange={(event) => setInstructions(event.target.value)} />
        <button type="button" className="settings-v2__teal-button ai-settings__start" disabled={!canAdd} onClick={add}>
          Add Skill
        </button>
      </div>
    </section>
  );
}

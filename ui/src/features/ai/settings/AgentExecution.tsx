import type { CSSProperties } from 'react';
import type { AgentSettings } from '../agentSettings';
import { setAgentSetting, setRuntimeSetting } from '../agentSettingsEdits';
import type { AgentPartProps } from './AgentSafety';
import { AgentSectionHeading, ToggleCard } from './ToggleCard';

interface SliderProps {
  heading: string;
  description: string;
  ariaLabel: string;
  min: number;
  max: number;
  step: number;
  value: number;
  shown: string;
  dimmed?: boolean;
  onChange: (value: number) => void;
}

function Slider({ heading, description, ariaLabel, min, max, step, value, shown, dimmed, onChange }: SliderProps) {
  const filled = dimmed ? 0 : ((Math.min(Math.max(value, min), max) - min) / (max - min)) * 100;
  return (
    <div className="ai-settings__slider">
      <div className="ai-settings__slider-head">
        <span className="ai-settings__field-title">{heading}</span>
        <span className={`ai-settings__slider-value${dimmed ? ' is-dim' : ''}`}>{shown}</span>
      </div>
      <span className="settings-v2__hint">{description}</span>
      <input
        type="range"
        className="ai-settings__range"
        style={{ '--filled': `${filled}%` } as CSSProperties}
        aria-label={ariaLabel}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </div>
  );
}

type NumberField = 'maxIterations' | 'commandTimeoutSec' | 'maxOutputChars' | 'autoCompactThreshold';

export function AgentExecution({ settings, update }: AgentPartProps) {
  const set = (field: NumberField) => (value: number) => update(setAgentSetting(field, value as AgentSettings[NumberField]));
  const compact = settings.autoCompactThreshold ?? 0;
  const thousands = (settings.maxOutputChars / 1000).toFixed(0);
  return (
    <section className="ai-settings__agent-section">
      <AgentSectionHeading icon="play" title="Execution" />
      <Slider
        heading="Safety Ceiling"
        description="Emergency stop — the agent terminates naturally when the task is done. This ceiling only fires if the agent loops unexpectedly."
        ariaLabel={`Safety Ceiling: ${settings.maxIterations} turns`}
        min={1}
        max={500}
        step={10}
        value={settings.maxIterations}
        shown={String(settings.maxIterations)}
        onChange={set('maxIterations')}
      />
      <Slider
        heading="Command Timeout"
        description="Seconds to wait for a shell command before cancelling it."
        ariaLabel={`Command Timeout: ${settings.commandTimeoutSec} seconds`}
        min={30}
        max={300}
        step={10}
        value={settings.commandTimeoutSec}
        shown={`${settings.commandTimeoutSec}s`}
        onChange={set('commandTimeoutSec')}
      />
      <Slider
        heading="Max Command Output"
        description="Characters captured per command and sent to the AI. Lower to save tokens on verbose output."
        ariaLabel={`Max Output Length: ${thousands}k characters`}
        min={5000}
        max={50000}
        step={1000}
        value={settings.maxOutputChars}
        shown={`${thousands}k`}
        onChange={set('maxOutputChars')}
      />
      <Slider
        heading="Context Compaction"
        description={compact === 0 ? 'Automatic — compacts when the token budget runs low (recommended).' : `Compact when context reaches ${compact}% of the model's limit.`}
        ariaLabel={`Context Compaction: ${compact === 0 ? 'Auto' : `${compact}%`}`}
        min={0}
        max={95}
        step={5}
        value={compact}
        shown={compact === 0 ? 'Auto' : `${compact}%`}
        dimmed={compact === 0}
        onChange={set('autoCompactThreshold')}
      />
      {compact > 0 && (
        <button type="button" className="settings-v2__ghost-button ai-settings__start" onClick={() => update(setAgentSetting('autoCompactThreshold', 0))}>
          Reset to Auto
        </button>
      )}
      <ToggleCard
        title="Auto-generate Task Plan"
        description="Before starting a multi-step task, the agent creates a visible checklist. Uses one extra API call."
        checked={settings.enableTodoPlanning}
        onChange={(on) => update(setAgentSetting('enableTodoPlanning', on))}
      />
      <ToggleCard
        title="Show Raw Tool Output"
        description="Display tool inputs and outputs in the chat (like Claude Code --verbose). Useful for debugging."
        checked={settings.verboseToolOutput === true}
        onChange={(on) => update(setAgentSetting('verboseToolOutput', on))}
      />
      <ToggleCard
        title="Notify on Completion"
        description="Show a system notification when the agent finishes a long-running task."
        checked={settings.notifyOnComplete === true}
        onChange={(on) => update(setAgentSetting('notifyOnComplete', on))}
      />
      <ToggleCard
        title="Unattended Mode"
        description="Keep retrying on rate-limit errors (429/529) indefinitely — up to 10-minute backoff. Use when running long tasks unattended."
        checked={settings.agentRuntime.unattendedMode}
        onChange={(on) => update(setRuntimeSetting('unattendedMode', on))}
      />
    </section>
  );
}

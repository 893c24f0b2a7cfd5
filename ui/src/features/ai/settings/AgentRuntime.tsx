import type { DiagnosticsVerbosity, OutputStyle, RetryPolicy } from '../agentSettings';
import { setRuntimeSetting } from '../agentSettingsEdits';
import type { AgentPartProps } from './AgentSafety';
import { AgentSectionHeading, ToggleCard } from './ToggleCard';

const STYLES: [OutputStyle, string][] = [
  ['default', 'Default'],
  ['concise', 'Concise — short answers, less prose'],
  ['detailed', 'Detailed — thorough explanations'],
  ['technical', 'Technical — dense, code-first'],
  ['explanatory', 'Explanatory — step-by-step reasoning'],
];
const RETRIES: [RetryPolicy, string][] = [
  ['safe_once', 'Retry once (safe)'],
  ['safe_twice', 'Retry twice (safe)'],
  ['never', 'Never retry'],
];
const VERBOSITIES: [DiagnosticsVerbosity, string][] = [
  ['minimal', 'Minimal — errors only'],
  ['standard', 'Standard'],
  ['verbose', 'Verbose — all events'],
];

function Choice<T extends string>({ title, description, value, options, onChange }: { title: string; description: string; value: T; options: [T, string][]; onChange: (value: T) => void }) {
  return (
    <label className="ai-settings__field">
      <span className="ai-settings__field-title">{title}</span>
      <span className="settings-v2__hint">{description}</span>
      <select className="settings-v2__input" value={value} onChange={(event) => onChange(event.target.value as T)}>
        {options.map(([option, label]) => (
          <option key={option} value={option}>
            {label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function AgentRuntime({ settings, update }: AgentPartProps) {
  const runtime = settings.agentRuntime;
  return (
    <section className="ai-settings__agent-section">
      <AgentSectionHeading icon="keyword" title="Runtime" />
      <ToggleCard title="Agent Runtime" description="Enable the full runtime layer: task tracking, diagnostic events, and permission hooks." checked={runtime.enabled} onChange={(on) => update(setRuntimeSetting('enabled', on))} />
      <Choice title="Response Style" description="How the agent formats user-facing explanations." value={runtime.outputStyle} options={STYLES} onChange={(value) => update(setRuntimeSetting('outputStyle', value))} />
      <label className="ai-settings__field">
        <span className="ai-settings__field-title">Language</span>
        <span className="settings-v2__hint">Force a specific language for agent replies.</span>
        <input className="settings-v2__input" placeholder="auto, en, ro, fr, de…" value={runtime.language} onChange={(event) => update(setRuntimeSetting('language', event.target.value || 'auto'))} />
      </label>
      <ToggleCard title="Task Tracking" description="Show a live task list in the chat while the agent works through multi-step plans." checked={runtime.tasksEnabled} onChange={(on) => update(setRuntimeSetting('tasksEnabled', on))} />
      <ToggleCard title="Status Metadata" description="Inject a live status line into the agent context so it knows what it is currently doing." checked={runtime.statusLineEnabled} onChange={(on) => update(setRuntimeSetting('statusLineEnabled', on))} />
      <Choice title="Error Retry" description="Retries on transient API errors (rate limits, overloads)." value={runtime.retryPolicy} options={RETRIES} onChange={(value) => update(setRuntimeSetting('retryPolicy', value))} />
      <Choice title="Diagnostics" description="Controls how much event data is recorded in the diagnostics log." value={runtime.diagnosticsVerbosity} options={VERBOSITIES} onChange={(value) => update(setRuntimeSetting('diagnosticsVerbosity', value))} />
    </section>
  );
}

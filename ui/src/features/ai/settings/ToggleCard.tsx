/** A switch row: the whole row is the control; a click, Enter or Space flips it. */
export function ToggleCard({ title, description, checked, onChange }: { title: string; description: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <button type="button" role="switch" aria-checked={checked} aria-label={title} className={`ai-settings__toggle-card${checked ? ' is-on' : ''}`} onClick={() => onChange(!checked)}>
      <span className="ai-settings__toggle-text">
        <span className="ai-settings__toggle-title">{title}</span>
        <span className="ai-settings__toggle-description">{description}</span>
      </span>
      <span className="ai-settings__switch" aria-hidden="true">
        <span className="ai-settings__switch-knob" />
      </span>
    </button>
  );
}

/** A small switch with its own label, for list rows. */
export function MiniSwitch({ label, checked, onChange }: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <button type="button" role="switch" aria-checked={checked} aria-label={label} className={`ai-settings__switch${checked ? ' is-on' : ''}`} onClick={() => onChange(!checked)}>
      <span className="ai-settings__switch-knob" />
    </button>
  );
}

export function AgentSectionHeading({ icon, title, description }: { icon: string; title: string; description?: string }) {
  return (
    <div className="ai-settings__section-heading">
      <span className="ai-settings__section-icon" aria-hidden="true">
        {icon}
      </span>
      <div>
        <h3 className="ai-settings__section-title">{title}</h3>
        {description && <p className="settings-v2__hint">{description}</p>}
      </div>
    </div>
  );
}

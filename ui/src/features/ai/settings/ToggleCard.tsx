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

// Drawn, not typed: the window's fonts lack some symbol glyphs.
const SECTION_ICONS = {
  shield: 'M12 3l7 3v5c0 4.5-3 8.3-7 10-4-1.7-7-5.5-7-10V6z',
  play: 'M8 5v14l11-7z',
  book: 'M5 4h9a3 3 0 0 1 3 3v13H8a3 3 0 0 1-3-3zM5 17a3 3 0 0 1 3-3h9',
  plug: 'M9 3v5M15 3v5M7 8h10v3a5 5 0 0 1-10 0zM12 16v5',
  keyword: 'M9 4L7 20M17 4l-2 16M4 9h16M3 15h16',
} as const;

export type SectionIcon = keyof typeof SECTION_ICONS;

export function AgentSectionHeading({ icon, title, description }: { icon: SectionIcon; title: string; description?: string }) {
  return (
    <div className="ai-settings__section-heading">
      <span className="ai-settings__section-icon" aria-hidden="true">
        <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round" strokeLinecap="round">
          <path d={SECTION_ICONS[icon]} />
        </svg>
      </span>
      <div>
        <h3 className="ai-settings__section-title">{title}</h3>
        {description && <p className="settings-v2__hint">{description}</p>}
      </div>
    </div>
  );
}

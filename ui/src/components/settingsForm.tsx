import type { ReactNode } from 'react';
import { SectionLabel } from './SectionLabel';

// The parts the settings tabs build their forms from.

/** One titled group of a settings tab. */
export function SettingsBlock({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section className="settings-v2__section">
      <SectionLabel>{label}</SectionLabel>
      <div className="settings-v2__surface">{children}</div>
    </section>
  );
}

interface ToggleProps {
  label: string;
  active: boolean;
  onClick: () => void;
  inline?: boolean;
}

export function Toggle({ label, active, onClick, inline }: ToggleProps) {
  return (
    <button
      type="button"
      className={`settings-v2__toggle${inline ? ' settings-v2__toggle--inline' : ''}${active ? ' is-active' : ''}`}
      aria-pressed={active}
      onClick={onClick}
    >
      {label}
    </button>
  );
}

interface VisualCardProps {
  kind: 'background' | 'font' | 'cursor';
  label: string;
  active: boolean;
  onClick: () => void;
  children: ReactNode;
}

/** A pickable picture with its caption (backgrounds, fonts, cursors). */
export function VisualCard({ kind, label, active, onClick, children }: VisualCardProps) {
  return (
    <button
      type="button"
      className={`settings-v2__visual-card settings-v2__visual-card--${kind}${active ? ' is-active' : ''}`}
      aria-pressed={active}
      onClick={onClick}
    >
      {children}
      <span className="settings-v2__visual-caption">{label}</span>
    </button>
  );
}

interface RangeProps {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  shown: string;
  onChange: (value: number) => void;
}

export function Range({ label, min, max, step, value, shown, onChange }: RangeProps) {
  return (
    <label className="settings-v2__range-row">
      <span className="settings-v2__range-label">{label}</span>
      <input
        className="settings-v2__range"
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <span className="settings-v2__range-value">{shown}</span>
    </label>
  );
}

export function Hint({ children }: { children: ReactNode }) {
  return <p className="settings-v2__hint">{children}</p>;
}

/** A text field of a settings card that takes its value on Enter, with the card's button beside it. */
export function InlineInput({ label, placeholder, value, onChange, onEnter, children }: {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  onEnter: () => void;
  children: ReactNode;
}) {
  return (
    <div className="settings-v2__inline-form">
      <input
        className="settings-v2__input"
        aria-label={label}
        placeholder={placeholder}
        spellCheck={false}
        autoComplete="off"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') onEnter();
        }}
      />
      {children}
    </div>
  );
}

import type { ReactNode } from 'react';
import { renderCursorPreview } from '../../components/renderCursorPreview';
import { SectionLabel } from '../../components/SectionLabel';
import { useAppStore } from '../../store/useAppStore';
import type {
  BackspaceKey,
  TerminalBackgroundMode,
  TerminalCursorStyle,
  TerminalEmulationType,
  TerminalPreferences,
} from '../../model/terminalPreferences';
import { TerminalThemeSettings } from './TerminalThemeSettings';

type BooleanField = {
  [K in keyof TerminalPreferences]: TerminalPreferences[K] extends boolean ? K : never;
}[keyof TerminalPreferences];

const BACKGROUNDS: [TerminalBackgroundMode, string, string][] = [
  ['solid', 'Solid', 'linear-gradient(135deg, #0d0f10, #13171a)'],
  ['glass', 'Glass', 'linear-gradient(135deg, rgba(0,213,255,0.25), rgba(255,255,255,0.05))'],
  ['image', 'Image', 'linear-gradient(135deg, #253746, #101417 55%, #0d7377)'],
];

export const TERMINAL_FONTS: [string, string][] = [
  ["'SF Mono', 'JetBrains Mono', Menlo, monospace", 'SF Mono'],
  ["'JetBrains Mono', Menlo, monospace", 'JetBrains Mono'],
  ["'Fira Code', Menlo, monospace", 'Fira Code'],
  ["'IBM Plex Mono', Menlo, monospace", 'IBM Plex Mono'],
  ["'Source Code Pro', Menlo, monospace", 'Source Code Pro'],
];

const TEXT_EFFECTS: [BooleanField, string][] = [
  ['antialiasText', 'Antialias text'],
  ['useBoldFonts', 'Use bold fonts'],
  ['allowBlinkingText', 'Allow blinking text'],
  ['displayAnsiColors', 'Display ANSI colors'],
  ['useBrightColorsForBoldText', 'Bright bold colors'],
  ['dynamicForegroundColors', 'Dynamic contrast'],
];

const CURSORS: [TerminalCursorStyle, string][] = [
  ['block', 'Block'],
  ['underline', 'Underline'],
  ['bar', 'Bar'],
];

const BEHAVIOUR: [BooleanField, string][] = [
  ['copyOnSelect', 'Copy on select'],
  ['rightClickPaste', 'Right-click to paste'],
  ['bellSound', 'Bell sound'],
];

const EMULATIONS: TerminalEmulationType[] = ['xterm-256color', 'xterm-color', 'xterm'];

const BACKSPACE_KEYS: [BackspaceKey, string][] = [
  ['del', 'DEL (0x7F)'],
  ['bs', 'BS (0x08)'],
];

export function keepaliveLabel(seconds: number): string {
  return seconds === 0 ? 'Off' : `${seconds}s`;
}

function Block({ label, children }: { label: string; children: ReactNode }) {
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

function Toggle({ label, active, onClick, inline }: ToggleProps) {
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

interface CardProps {
  kind: 'background' | 'font' | 'cursor';
  label: string;
  active: boolean;
  onClick: () => void;
  children: ReactNode;
}

function Card({ kind, label, active, onClick, children }: CardProps) {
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

function Range({ label, min, max, step, value, shown, onChange }: RangeProps) {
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

function Hint({ children }: { children: ReactNode }) {
  return <p className="settings-v2__hint">{children}</p>;
}

/** The body of the settings tab "terminal": every terminal preference, written at once. */
export function TerminalSection() {
  const prefs = useAppStore((s) => s.terminalPrefs);
  const setTerminalPrefs = useAppStore((s) => s.setTerminalPrefs);
  const set = (fields: Partial<TerminalPreferences>) => setTerminalPrefs(fields);
  const toggle = (field: BooleanField) => set({ [field]: !prefs[field] });

  const setAnsi = (list: 'ansiNormal' | 'ansiBright', index: number, value: string) =>
    set({ [list]: prefs[list].map((entry, i) => (i === index ? value : entry)) });
  const fieldToggles = (fields: readonly [BooleanField, string][]) => (
    <div className="settings-v2__toggle-grid">
      {fields.map(([field, label]) => (
        <Toggle key={field} label={label} active={prefs[field]} onClick={() => toggle(field)} />
      ))}
    </div>
  );

  return (
    <div className="settings-v2__content">
      <Block label="Background">
        <div className="settings-v2__background-grid">
          {BACKGROUNDS.map(([mode, label, preview]) => (
            <Card key={mode} kind="background" label={label} active={prefs.backgroundMode === mode} onClick={() => set({ backgroundMode: mode })}>
              <span className="settings-v2__visual-preview" style={{ background: preview }} />
            </Card>
          ))}
        </div>
        {prefs.backgroundMode === 'image' && (
          <input
            className="settings-v2__input"
            placeholder="Image URL"
            value={prefs.backgroundImageUrl}
            onChange={(event) => set({ backgroundImageUrl: event.target.value })}
          />
        )}
      </Block>

      <TerminalThemeSettings />

      <Block label="Font">
        <div className="settings-v2__font-grid">
          {TERMINAL_FONTS.map(([family, label]) => (
            <div key={label} className="settings-v2__font-slot">
              <Card kind="font" label={label} active={prefs.fontFamily === family} onClick={() => set({ fontFamily: family })}>
                <span className="settings-v2__visual-preview" style={{ fontFamily: family }}>
                  Aa
                </span>
              </Card>
            </div>
          ))}
        </div>
        <Range label="Size" min={10} max={24} step={1} value={prefs.fontSize} shown={`${prefs.fontSize}px`} onChange={(v) => set({ fontSize: v })} />
      </Block>

      <Block label="Text & Effects">{fieldToggles(TEXT_EFFECTS)}</Block>

      <Block label="Cursor">
        <div className="settings-v2__cursor-grid">
          {CURSORS.map(([style, label]) => (
            <Card key={style} kind="cursor" label={label} active={prefs.cursorStyle === style} onClick={() => set({ cursorStyle: style })}>
              {renderCursorPreview(style)}
            </Card>
          ))}
        </div>
        <div className="settings-v2__picker-row">
          <label className="settings-v2__picker-item">
            <input type="color" value={prefs.cursorColor} onChange={(event) => set({ cursorColor: event.target.value })} />
            <span>Color</span>
          </label>
          <Toggle label="Blink" inline active={prefs.cursorBlink} onClick={() => toggle('cursorBlink')} />
        </div>
      </Block>

      <Block label="ANSI Colors">
        {(
          [
            ['ansiNormal', 'Standard'],
            ['ansiBright', 'Bright'],
          ] as const
        ).map(([list, label]) => (
          <div key={list} className="settings-v2__ansi-row">
            <span className="settings-v2__ansi-row-label">{label}</span>
            <div className="settings-v2__ansi-grid">
              {prefs[list].map((colour, index) => (
                <label key={index} className="settings-v2__ansi-swatch" style={{ background: colour }}>
                  <input
                    type="color"
                    aria-label={`${label} ${index + 1}`}
                    value={colour}
                    onChange={(event) => setAnsi(list, index, event.target.value)}
                  />
                </label>
              ))}
            </div>
          </div>
        ))}
      </Block>

      <Block label="Behavior">{fieldToggles(BEHAVIOUR)}</Block>

      <Block label="Scrollback">
        <Range
          label="Lines"
          min={500}
          max={50000}
          step={500}
          value={prefs.scrollbackLines}
          shown={prefs.scrollbackLines.toLocaleString()}
          onChange={(v) => set({ scrollbackLines: v })}
        />
        <Hint>Takes effect for new sessions.</Hint>
      </Block>

      <Block label="Terminal Emulation">
        <div className="settings-v2__toggle-grid">
          {EMULATIONS.map((type) => (
            <Toggle key={type} label={type} active={prefs.terminalEmulationType === type} onClick={() => set({ terminalEmulationType: type })} />
          ))}
        </div>
        <Hint>Takes effect for new sessions.</Hint>
      </Block>

      <Block label="Local Shell">
        <input
          className="settings-v2__input"
          placeholder="Auto-detect (e.g. /bin/zsh, /usr/bin/fish)"
          value={prefs.localShellPath}
          onChange={(event) => set({ localShellPath: event.target.value })}
        />
        <Hint>Leave empty to use the system default shell. Takes effect for new sessions.</Hint>
      </Block>

      <Block label="SSH Connection">
        <Range
          label="Keepalive"
          min={0}
          max={60}
          step={1}
          value={prefs.sshKeepaliveInterval}
          shown={keepaliveLabel(prefs.sshKeepaliveInterval)}
          onChange={(v) => set({ sshKeepaliveInterval: v })}
        />
        <Hint>How often to send SSH keepalive packets. 0 = disabled. Takes effect for new connections.</Hint>
        {fieldToggles([['autoreconnect', 'Auto-reconnect']])}
        <Hint>Automatically reconnect when the SSH session drops. Up to 5 retries with exponential backoff.</Hint>
        <div className="settings-v2__toggle-grid">
          <span className="settings-v2__range-label">Backspace</span>
          {BACKSPACE_KEYS.map(([key, label]) => (
            <Toggle key={key} label={label} active={prefs.backspaceKey === key} onClick={() => set({ backspaceKey: key })} />
          ))}
        </div>
      </Block>
    </div>
  );
}

import { useState } from 'react';
import { SectionLabel } from '../../components/SectionLabel';
import { useAppStore } from '../../store/useAppStore';
import type { TerminalPreferences, TerminalThemeId } from '../../model/terminalPreferences';
import { paletteFromPrefs, themePreview, themeSelectionFields } from './terminalThemeActions';
import {
  deleteCustomTerminalTheme,
  readCustomTerminalThemes,
  renameCustomTerminalTheme,
  saveCustomTerminalTheme,
  TERMINAL_THEME_PRESETS,
  type CustomTerminalTheme,
} from './terminalThemePresets';

interface ThemeCardProps {
  label: string;
  preview: string;
  active: boolean;
  onApply: () => void;
}

function ThemeCard({ label, preview, active, onApply }: ThemeCardProps) {
  return (
    <button
      type="button"
      className={`settings-v2__visual-card settings-v2__visual-card--theme${active ? ' is-active' : ''}`}
      aria-pressed={active}
      onClick={onApply}
    >
      <span className="settings-v2__visual-preview" style={{ background: preview }}>
        {'>_'}
      </span>
      <span className="settings-v2__visual-caption">{label}</span>
    </button>
  );
}

function ColourPicker({ label, value, onChange }: { label: string; value: string; onChange: (value: string) => void }) {
  return (
    <label className="settings-v2__picker-item">
      <input type="color" value={value} onChange={(event) => onChange(event.target.value)} />
      <span>{label}</span>
    </label>
  );
}

export function TerminalThemeSettings() {
  const prefs = useAppStore((s) => s.terminalPrefs);
  const setTerminalPrefs = useAppStore((s) => s.setTerminalPrefs);
  const [customThemes, setCustomThemes] = useState<CustomTerminalTheme[]>(readCustomTerminalThemes);
  const [newName, setNewName] = useState('');
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const reread = () => setCustomThemes(readCustomTerminalThemes());
  const apply = (id: TerminalThemeId) => setTerminalPrefs(themeSelectionFields(id));
  const set = (fields: Partial<TerminalPreferences>) => setTerminalPrefs(fields);

  const saveTheme = () => {
    if (!newName.trim()) return;
    saveCustomTerminalTheme(newName, paletteFromPrefs(prefs));
    setNewName('');
    reread();
  };

  const saveRename = () => {
    if (renaming && renameCustomTerminalTheme(renaming.id, renaming.name)) {
      setRenaming(null);
      reread();
    }
  };

  const remove = (id: CustomTerminalTheme['id']) => {
    if (deleteCustomTerminalTheme(id) && prefs.themeId === id) apply('vantrel');
    reread();
  };

  return (
    <section className="settings-v2__section">
      <SectionLabel>Theme</SectionLabel>
      <div className="settings-v2__surface">
        <div className="settings-v2__theme-grid">
          {TERMINAL_THEME_PRESETS.map((preset) => (
            <div key={preset.id} className="settings-v2__theme-slot">
              <ThemeCard
                label={preset.label}
                preview={themePreview(preset.palette, preset.previewTint)}
                active={prefs.themeId === preset.id}
                onApply={() => apply(preset.id)}
              />
            </div>
          ))}
          {customThemes.map((theme) => (
            <div key={theme.id} className="settings-v2__theme-slot">
              {renaming?.id === theme.id ? (
                <div className="settings-v2__inline-form">
                  <input
                    className="settings-v2__input settings-v2__input--mini"
                    value={renaming.name}
                    onChange={(event) => setRenaming({ id: theme.id, name: event.target.value })}
                  />
                  <button type="button" className="settings-v2__ghost-button settings-v2__ghost-button--small" onClick={saveRename}>
                    Save
                  </button>
                </div>
              ) : (
                <ThemeCard
                  label={theme.name}
                  preview={themePreview(theme.palette)}
                  active={prefs.themeId === theme.id}
                  onApply={() => apply(theme.id)}
                />
              )}
              <div className="settings-v2__mini-actions">
                <button
                  type="button"
                  className="settings-v2__ghost-button settings-v2__ghost-button--small"
                  onClick={() => setRenaming({ id: theme.id, name: theme.name })}
                >
                  Rename
                </button>
                <button
                  type="button"
                  className="settings-v2__ghost-button settings-v2__ghost-button--small"
                  onClick={() => remove(theme.id)}
                >
                  Delete
                </button>
              </div>
            </div>
          ))}
        </div>
        <div className="settings-v2__inline-form">
          <input
            className="settings-v2__input"
            placeholder="New theme name"
            value={newName}
            onChange={(event) => setNewName(event.target.value)}
          />
          <button type="button" className="settings-v2__teal-button" disabled={!newName.trim()} onClick={saveTheme}>
            Save Theme
          </button>
        </div>
        <div className="settings-v2__picker-row">
          <ColourPicker label="Background" value={prefs.backgroundColor} onChange={(v) => set({ backgroundColor: v })} />
          <ColourPicker label="Text" value={prefs.textColor} onChange={(v) => set({ textColor: v })} />
          <ColourPicker label="Bold" value={prefs.boldTextColor} onChange={(v) => set({ boldTextColor: v })} />
          <ColourPicker
            label="Selection"
            value={prefs.selectionColor.startsWith('#') ? prefs.selectionColor : '#88aacc'}
            onChange={(v) => set({ selectionColor: v })}
          />
        </div>
      </div>
    </section>
  );
}

import { useEffect, useRef, useState } from 'react';
import { SettingsBlock } from '../../../components/settingsForm';
import { markAccountDirty } from '../../../lib/accountDirty';
import type { ProviderId } from '../../../types/aiConversation';

const KEY_PROVIDERS: { id: ProviderId; label: string; placeholder: string; icon: string }[] = [
  { id: 'openai', label: 'OpenAI', placeholder: 'sk-proj-…', icon: '◎' },
  { id: 'openrouter', label: 'OpenRouter', placeholder: 'sk-or-v1-…', icon: '⇄' },
];
const SAVED_SHOWN_MS = 1800;

function ProviderKeyCard({ id, label, placeholder, icon }: (typeof KEY_PROVIDERS)[number]) {
  const [key, setKey] = useState('');
  const [visible, setVisible] = useState(false);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    let live = true;
    window.api.aiKeys
      .get(id)
      .then((stored) => {
        if (live && stored) setKey(stored);
      })
      .catch(() => {});
    return () => {
      live = false;
      if (timer.current) clearTimeout(timer.current);
    };
  }, [id]);

  const save = async () => {
    try {
      await window.api.aiKeys.set(id, key);
    } catch {
      return;
    }
    markAccountDirty();
    setSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_SHOWN_MS);
  };

  const toggleLabel = `${visible ? 'Hide' : 'Show'} ${label} API key`;
  return (
    <div className="ai-settings__provider">
      <div className="ai-settings__provider-head">
        <span className="ai-settings__provider-label">
          <span aria-hidden="true">{icon}</span> {label}
        </span>
        {saved && <span className="ai-settings__saved">✓ Saved</span>}
      </div>
      <div className="ai-settings__key-row">
        <input
          className="settings-v2__input ai-settings__key-input"
          type={visible ? 'text' : 'password'}
          aria-label={`${label} API key`}
          placeholder={placeholder}
          autoComplete="off"
          spellCheck={false}
          value={key}
          onChange={(event) => setKey(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') void save();
          }}
        />
        <button type="button" className="settings-v2__ghost-button ai-settings__icon-button" title={toggleLabel} aria-label={toggleLabel} onClick={() => setVisible(!visible)}>
          {visible ? '◉' : '○'}
        </button>
        <button type="button" className="settings-v2__teal-button" disabled={key === ''} onClick={() => void save()}>
          Save
        </button>
      </div>
    </div>
  );
}

export function AIProvidersSection() {
  return (
    <SettingsBlock label="AI Configuration">
      <div>
        <div className="settings-v2__card-title">Compute Providers</div>
        <p className="settings-v2__card-subtitle">Configure API keys for various LLM providers. Keys are stored locally and encrypted if supported by your system.</p>
      </div>
      <div className="ai-settings__providers">
        {KEY_PROVIDERS.map((provider) => (
          <ProviderKeyCard key={provider.id} {...provider} />
        ))}
      </div>
    </SettingsBlock>
  );
}

import { useState } from 'react';
import { SettingsBlock } from '../../../components/settingsForm';
import { readOpenRouterModels, saveOpenRouterModels, type OpenRouterModel } from '../providers';

/** Appends a model unless its trimmed id is empty or already listed; a blank label takes the id. */
export function withAddedModel(models: OpenRouterModel[], id: string, label: string): OpenRouterModel[] {
  const modelId = id.trim();
  if (!modelId || models.some((model) => model.id === modelId)) return models;
  return [...models, { id: modelId, label: label.trim() || modelId }];
}

export function ModelsSection() {
  const [models, setModels] = useState(() => readOpenRouterModels());
  const [id, setId] = useState('');
  const [label, setLabel] = useState('');

  const store = (next: OpenRouterModel[]) => {
    setModels(next);
    saveOpenRouterModels(next);
  };
  const add = () => {
    const next = withAddedModel(models, id, label);
    if (next === models) return;
    store(next);
    setId('');
    setLabel('');
  };
  const onEnter = (event: React.KeyboardEvent) => {
    if (event.key === 'Enter') add();
  };

  return (
    <SettingsBlock label="Model Management">
      <div>
        <div className="settings-v2__card-title">OpenRouter Catalog</div>
        <p className="settings-v2__card-subtitle">Add custom model IDs from OpenRouter to use them in the chat panel.</p>
      </div>
      <div className="ai-settings__model-form">
        <input className="settings-v2__input" aria-label="Model ID" placeholder="Model ID (e.g. anthropic/claude-3-opus)" spellCheck={false} value={id} onChange={(event) => setId(event.target.value)} onKeyDown={onEnter} />
        <input className="settings-v2__input" aria-label="Friendly Name" placeholder="Friendly Name" value={label} onChange={(event) => setLabel(event.target.value)} onKeyDown={onEnter} />
        <button type="button" className="settings-v2__teal-button" disabled={id.trim() === ''} onClick={add}>
          Add to Catalog
        </button>
      </div>
      <ul className="ai-settings__models">
        {models.map((model) => (
          <li key={model.id} className="ai-settings__model">
            <span>
              <span className="ai-settings__model-label">{model.label}</span>
              <span className="ai-settings__model-id">{model.id}</span>
            </span>
            <button type="button" className="settings-v2__ghost-button" onClick={() => store(models.filter((one) => one.id !== model.id))}>
              Remove
            </button>
          </li>
        ))}
      </ul>
    </SettingsBlock>
  );
}

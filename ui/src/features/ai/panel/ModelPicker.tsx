import { useState } from 'react';
import type { ProviderId } from '../../../types/aiConversation';
import type { ProviderDef } from '../providers';
import type { AISelection } from '../selection';
import { ProviderLogo } from './ProviderLogo';

export interface ModelPickerProps {
  providers: Record<ProviderId, ProviderDef>;
  available: readonly ProviderId[];
  current: AISelection;
  onApply: (selection: AISelection) => void;
  onClose: () => void;
}

export function ModelPicker({ providers, available, current, onApply, onClose }: ModelPickerProps) {
  const [provider, setProvider] = useState(current.provider);
  const [modelId, setModelId] = useState(current.modelId);
  const choose = (id: ProviderId) => {
    setProvider(id);
    setModelId(providers[id].models[0]?.id ?? '');
  };
  return (
    <div className="ai-modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="ai-modal ai-model-picker" role="dialog" aria-label="Choose AI model">
        <h3>Choose AI model</h3>
        <div className="ai-model-picker__group">Provider</div>
        <div className="ai-model-picker__providers">
          {available.map((id) => (
            <button key={id} type="button" className={`ai-pill${id === provider ? ' is-active' : ''}`} onClick={() => choose(id)}>
              <ProviderLogo provider={id} /> {providers[id].label}
            </button>
          ))}
        </div>
        <div className="ai-model-picker__group">Model</div>
        <div className="ai-model-picker__models" role="listbox" aria-label="Model">
          {providers[provider].models.map((model) => (
            <button key={model.id} type="button" role="option" aria-selected={model.id === modelId} className={model.id === modelId ? 'is-active' : ''} onClick={() => setModelId(model.id)}>
              {model.label}
            </button>
          ))}
        </div>
        <div className="ai-modal__actions">
          <button type="button" onClick={onClose}>
            Close
          </button>
          <button type="button" className="is-primary" onClick={() => onApply({ provider, modelId })}>
            Apply
          </button>
        </div>
      </div>
    </div>
  );
}

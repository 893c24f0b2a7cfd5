// Which providers have a key, and the provider and model the panel sends with.
import { useCallback, useEffect, useState } from 'react';
import type { ProviderId } from '../../../types/aiConversation';
import type { AiKeysApi } from '../../../types/api';
import { ALL_PROVIDER_IDS, buildProviders, OPENROUTER_MODELS_CHANGED_EVENT, type ProviderDef } from '../providers';
import { AI_SELECTION_KEY, readStoredAISelection, type AISelection } from '../selection';
import { resolveSelection } from './panelRules';

export interface ProviderChoice {
  providers: Record<ProviderId, ProviderDef>;
  /** Null while the keys load. */
  available: ProviderId[] | null;
  apiKeys: Partial<Record<ProviderId, string>>;
  selection: AISelection | null;
  choose(selection: AISelection): void;
}

function storeSelection(selection: AISelection) {
  try {
    localStorage.setItem(AI_SELECTION_KEY, JSON.stringify(selection));
  } catch {
    // The choice is only forgotten for the next start.
  }
}

export function useProviderChoice(keys: () => AiKeysApi): ProviderChoice {
  const [providers, setProviders] = useState(() => buildProviders());
  const [available, setAvailable] = useState<ProviderId[] | null>(null);
  const [apiKeys, setApiKeys] = useState<Partial<Record<ProviderId, string>>>({});
  const [selection, setSelection] = useState<AISelection | null>(null);

  useEffect(() => {
    const rebuild = () => setProviders(buildProviders());
    window.addEventListener(OPENROUTER_MODELS_CHANGED_EVENT, rebuild);
    return () => window.removeEventListener(OPENROUTER_MODELS_CHANGED_EVENT, rebuild);
  }, []);

  useEffect(() => {
    let live = true;
    void (async () => {
      const found: Partial<Record<ProviderId, string>> = {};
      for (const id of ALL_PROVIDER_IDS) {
        const key = await keys()
          .get(id)
          .catch(() => null);
        if (key) found[id] = key;
      }
      if (!live) return;
      const keyed = ALL_PROVIDER_IDS.filter((id) => found[id]);
      setApiKeys(found);
      setAvailable(keyed);
      const chosen = resolveSelection(keyed, buildProviders(), readStoredAISelection());
      setSelection(chosen);
      if (chosen) storeSelection(chosen);
    })();
    return () => {
      live = false;
    };
  }, [keys]);

  const choose = useCallback((next: AISelection) => {
    setSelection(next);
    storeSelection(next);
  }, []);

  return { providers, available, apiKeys, selection, choose };
}

import { useCallback, useEffect, useState } from 'react';
import { AGENT_SETTINGS_CHANGED_EVENT, AGENT_SETTINGS_KEY, readAgentSettings, saveAgentSettings, type AgentSettings } from './agentSettings';
import type { AgentSettingsEdit } from './agentSettingsEdits';

/**
 * The agent settings as stored, kept fresh while the page is open: a change made elsewhere
 * shows at once, and each edit applies to the stored record, not to the page's copy of it.
 */
export function useAgentSettings(): [AgentSettings, (edit: AgentSettingsEdit) => void] {
  const [settings, setSettings] = useState(readAgentSettings);

  useEffect(() => {
    const reread = () => setSettings(readAgentSettings());
    const onStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === AGENT_SETTINGS_KEY) reread();
    };
    window.addEventListener(AGENT_SETTINGS_CHANGED_EVENT, reread);
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener(AGENT_SETTINGS_CHANGED_EVENT, reread);
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  const update = useCallback((edit: AgentSettingsEdit) => {
    const next = edit(readAgentSettings());
    saveAgentSettings(next);
    setSettings(next);
  }, []);

  return [settings, update];
}

import { Suspense, useEffect, useState, type ComponentType } from 'react';
import { useAppRegistry } from '../../components/appRegistry';
import { GeneralSection } from './GeneralSection';
import { KeychainSection } from './KeychainSection';
import { LogsSection } from './LogsSection';
import { SettingsTabIcon } from './settingsIcons';
import { consumePendingSettingsTab, onSettingsTabRequest, peekPendingSettingsTab } from './settingsTabRequest';
import { CONTENT_PANELS, SETTINGS_TABS, type SettingsTabId } from './settingsTabs';
import { UnavailableSection } from './UnavailableSection';

const OWN_SECTIONS: Partial<Record<SettingsTabId, ComponentType>> = {
  general: GeneralSection,
  keychain: KeychainSection,
  logs: LogsSection,
};

function TabBody({ tab }: { tab: SettingsTabId }) {
  const provided: Partial<Record<SettingsTabId, ComponentType>> = useAppRegistry().settingsSections;
  const Section = OWN_SECTIONS[tab] ?? provided[tab];
  if (!Section) return <UnavailableSection label={SETTINGS_TABS.find((t) => t.id === tab)?.label ?? tab} />;
  return (
    <Suspense fallback={<div className="settings-v2__loading">Loading…</div>}>
      <Section />
    </Suspense>
  );
}

/** The settings: the list of tabs on the left, the chosen tab's body on the right. */
export function SettingsPanel() {
  // Taken once the panel is in place: a first render that suspends on a tab's code runs again.
  const [active, setActive] = useState<SettingsTabId>(() => peekPendingSettingsTab() ?? 'account');
  useEffect(() => void consumePendingSettingsTab(), []);

  // A request that switched this panel has done its work; it must not reopen a later panel there.
  useEffect(
    () =>
      onSettingsTabRequest((tab) => {
        setActive(tab);
        consumePendingSettingsTab();
      }),
    [],
  );

  return (
    <div className="settings-v2">
      <nav className="settings-v2__sidebar">
        <div className="settings-v2__tabbar" role="tablist" aria-label="Settings sections" aria-orientation="vertical">
          {SETTINGS_TABS.map(({ id, label }) => (
            <button
              key={id}
              type="button"
              role="tab"
              id={`settings-tab-${id}`}
              aria-selected={active === id}
              aria-controls={`settings-panel-${id}`}
              className={`settings-v2__tab${active === id ? ' is-active' : ''}`}
              onClick={() => setActive(id)}
            >
              <span className="settings-v2__tab-icon">
                <SettingsTabIcon tab={id} />
              </span>
              <span className="settings-v2__tab-text">{label}</span>
            </button>
          ))}
        </div>
      </nav>
      <div className="settings-v2__main">
        <div
          role="tabpanel"
          id={`settings-panel-${active}`}
          aria-labelledby={`settings-tab-${active}`}
          className={CONTENT_PANELS.has(active) ? 'settings-v2__content' : undefined}
        >
          <TabBody tab={active} />
        </div>
      </div>
    </div>
  );
}

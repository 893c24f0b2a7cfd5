import { HOME_PANE_ID } from '../../store/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { applyHostToPane } from './hostActions';
import { PaneBody } from './PaneBody';

/** A host choice on Home: a new tab with a terminal on that host, connected. */
export function openHostInNewTab(hostId: string): void {
  const paneId = useAppStore.getState().addTab();
  if (paneId) void applyHostToPane(paneId, hostId);
}

const homeEvent = (name: string, detail?: unknown) => window.dispatchEvent(new CustomEvent(name, { detail }));

/** The hosts as a plain list, with adding and editing; it stands in until the home screen is built. */
function HostList() {
  const hosts = useAppStore((s) => s.hosts);
  return (
    <div className="home-hosts">
      <div className="home-hosts__header">
        <span className="home-hosts__title">Hosts</span>
        <button type="button" className="btn btn-sm btn-primary" onClick={() => homeEvent('vantrel:home:add-host')}>
          Add Host
        </button>
      </div>
      <ul className="home-hosts__list">
        {hosts.map((host) => (
          <li key={host.id} className="home-hosts__item">
            <button type="button" className="home-hosts__open" onClick={() => openHostInNewTab(host.id)}>
              <span className="home-hosts__name">{host.name || host.hostname}</span>
              <span className="home-hosts__meta">
                {host.authType === 'local' ? 'local shell' : `${host.username}@${host.hostname}:${host.port || 22}`}
              </span>
            </button>
            <button type="button" className="btn btn-sm btn-ghost" aria-label={`Edit ${host.name}`} onClick={() => homeEvent('vantrel:home:edit-host', host)}>
              Edit
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

/** The Home tab: the home screen's panel when present, else the host list. */
export function HomePane() {
  const focused = useAppStore((s) => s.focusedPaneId === HOME_PANE_ID);
  return <PaneBody kind="home" paneId={HOME_PANE_ID} sessionId={null} isConnected={false} isPaneFocused={focused} fallback={<HostList />} />;
}

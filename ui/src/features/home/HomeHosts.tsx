import { useCallback, useState, type MouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../store/useAppStore';
import type { Host } from '../../types/records';
import { connectedHostIds, hostCardLine, hostCardTags } from './homeRules';
import { ContextMenu } from '../../components/ContextMenu';
import { IconLocalShell, IconPlus, IconServer } from './HomeIcons';
import { canOpenTab } from './tabOpeners';
import { HomeCard } from './HomeCard';
import { homeEvent, type MenuAt } from './homeEvents';

function HostCard({ host, connected, onOpen, onMenu }: { host: Host; connected: boolean; onOpen: () => void; onMenu: (event: MouseEvent) => void }) {
  const tags = hostCardTags(host);
  return (
    <HomeCard
      label={`Connect to ${host.name}`}
      onOpen={onOpen}
      onMenu={onMenu}
      name={host.name}
      line={hostCardLine(host)}
      above={
        tags.length > 0 && (
          <div className="os-host-icon__tags">
            {tags.map((tag) => (
              <span key={tag} className="os-host-icon__tag">
                {tag}
              </span>
            ))}
          </div>
        )
      }
      icon={
        <>
          {host.authType === 'local' ? <IconLocalShell size={48} strokeWidth={1.3} /> : <IconServer size={48} strokeWidth={1.3} />}
          <span className={`os-host-icon__status${connected ? ' os-host-icon__status--connected' : ''}`} />
        </>
      }
    />
  );
}

/** The home screen's host cards with their menu. */
export function HostsSection({ onSelectHost }: { onSelectHost: (hostId: string) => void }) {
  const hosts = useAppStore((s) => s.hosts);
  const connected = useAppStore(useShallow((s) => connectedHostIds(s.tabOrder, s.panes)));
  const [menu, setMenu] = useState<MenuAt>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const open = (hostId: string) => {
    if (canOpenTab()) onSelectHost(hostId);
  };
  const menuHost = menu ? hosts.find((h) => h.id === menu.id) : undefined;

  return (
    <>
      {hosts.length === 0 && (
        <div className="os-desktop__no-hosts">
          <IconServer size={40} strokeWidth={1.3} />
          <div className="os-desktop__no-hosts-title">No hosts yet</div>
          <div className="os-desktop__no-hosts-hint">Click the + to add your first server.</div>
        </div>
      )}
      <div className="os-hosts-grid" role="list" aria-label="Hosts">
        {hosts.map((host) => (
          <HostCard
            key={host.id}
            host={host}
            connected={connected.includes(host.id)}
            onOpen={() => open(host.id)}
            onMenu={(event) => {
              event.preventDefault();
              setMenu({ x: event.clientX, y: event.clientY, id: host.id });
            }}
          />
        ))}
        <div className="os-host-icon" role="listitem">
          <button type="button" className="os-host-icon__card os-host-icon__card--add" aria-label="Add host" onClick={() => homeEvent('vantrel:home:add-host')}>
            <IconPlus size={31} strokeWidth={1.6} />
          </button>
          <div className="os-host-icon__name">New Host</div>
        </div>
      </div>
      {menu && menuHost && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          label="Host menu"
          onClose={closeMenu}
          items={[
            { label: 'Open in new tab', act: () => open(menuHost.id) },
            'divider',
            { label: 'Edit', act: () => homeEvent('vantrel:home:edit-host', menuHost) },
            ...(menuHost.authType !== 'local' ? [{ label: 'Delete', act: () => homeEvent('vantrel:home:delete-host', menuHost.id), danger: true }] : []),
          ]}
        />
      )}
    </>
  );
}

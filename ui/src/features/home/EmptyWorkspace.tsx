import { useCallback, useEffect, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../store/useAppStore';
import type { Host } from '../../types/records';
import { pushToast } from '../../lib/uiFeedback';
import { SavedWorkspaceDetailsDialog } from './SavedWorkspaceDetailsDialog';
import {
  readSavedWorkspaces,
  removeSavedWorkspace,
  updateSavedWorkspace,
  type SavedWorkspaceItem,
} from '../savedWorkspaces';
import { STORAGE_WRITE_FAILED_MESSAGE } from '../savedWorkspaces';
import { useSavedWorkspaces } from '../savedWorkspaces';
import { paneCountLabel } from '../savedWorkspaces';
import { clockDate, clockTime, greetingFor } from './clock';
import { connectedHostIds, hostCardLine, hostCardTags } from './homeRules';
import { HomeMenu } from './HomeMenu';
import {
  IconFolder,
  IconGear,
  IconGlobe,
  IconLocalShell,
  IconPlus,
  IconServer,
  IconSparkle,
  IconStore,
  IconTerminal,
} from './HomeIcons';
import { LiquidBackground } from './LiquidBackground';
import { canOpenTab } from './tabOpeners';

export interface EmptyWorkspaceProps {
  onRequestNewTab: () => void;
  onSelectHost: (hostId: string) => void;
  onOpenSettings: () => void;
}

const CLOCK_TICK_MS = 10_000;
const HOST_MENU_ROOM = { width: 200, height: 140 };
const WORKSPACE_MENU_ROOM = { width: 200, height: 120 };

const homeEvent = (name: string, detail?: unknown) => window.dispatchEvent(new CustomEvent(name, { detail }));

/** Enter and Space act as a click on the element. */
const onActivate = (act: () => void) => (event: KeyboardEvent) => {
  if (event.key !== 'Enter' && event.key !== ' ') return;
  event.preventDefault();
  act();
};

function useNow(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(new Date()), CLOCK_TICK_MS);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

function Clock({ now }: { now: Date }) {
  return (
    <div className="os-desktop__clock">
      <div className="os-desktop__clock-time">{clockTime(now)}</div>
      <div className="os-desktop__clock-date">{clockDate(now)}</div>
    </div>
  );
}

type MenuAt = { x: number; y: number; id: string } | null;

function HostCard({ host, connected, onOpen, onMenu }: { host: Host; connected: boolean; onOpen: () => void; onMenu: (event: MouseEvent) => void }) {
  const tags = hostCardTags(host);
  return (
    <div className="os-host-icon" role="listitem">
      {tags.length > 0 && (
        <div className="os-host-icon__tags">
          {tags.map((tag) => (
            <span key={tag} className="os-host-icon__tag">
              {tag}
            </span>
          ))}
        </div>
      )}
      <div
        className="os-host-icon__card"
        role="button"
        tabIndex={0}
        aria-label={`Connect to ${host.name}`}
        onClick={onOpen}
        onKeyDown={onActivate(onOpen)}
        onContextMenu={onMenu}
      >
        {host.authType === 'local' ? <IconLocalShell size={48} strokeWidth={1.3} /> : <IconServer size={48} strokeWidth={1.3} />}
        <span className={`os-host-icon__status${connected ? ' os-host-icon__status--connected' : ''}`} />
      </div>
      <div className="os-host-icon__name">{host.name}</div>
      <div className="os-host-icon__host">{hostCardLine(host)}</div>
    </div>
  );
}

function HostsSection({ onSelectHost }: { onSelectHost: (hostId: string) => void }) {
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
        <HomeMenu
          x={menu.x}
          y={menu.y}
          room={HOST_MENU_ROOM}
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

function WorkspaceCard({ item, onMenu }: { item: SavedWorkspaceItem; onMenu: (event: MouseEvent) => void }) {
  const load = () => homeEvent('vantrel:home:load-workspace', item);
  return (
    <div className="os-host-icon" role="listitem">
      <div
        className="os-host-icon__card"
        role="button"
        tabIndex={0}
        aria-label={`Open workspace ${item.name}`}
        onClick={load}
        onKeyDown={onActivate(load)}
        onContextMenu={onMenu}
      >
        <IconFolder size={48} strokeWidth={1.3} />
      </div>
      <div className="os-host-icon__name">{item.name}</div>
      <div className="os-host-icon__host">{paneCountLabel(item.snapshot)}</div>
    </div>
  );
}

function WorkspacesSection() {
  const items = useSavedWorkspaces();
  const hosts = useAppStore((s) => s.hosts);
  const [menu, setMenu] = useState<MenuAt>(null);
  const [editing, setEditing] = useState<SavedWorkspaceItem | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  if (items.length === 0) return null;
  const menuItem = menu ? items.find((item) => item.id === menu.id) : undefined;
  return (
    <>
      <div className="os-desktop__section-label">Workspaces</div>
      <div className="os-hosts-grid" role="list" aria-label="Workspaces">
        {items.map((item) => (
          <WorkspaceCard
            key={item.id}
            item={item}
            onMenu={(event) => {
              event.preventDefault();
              setMenu({ x: event.clientX, y: event.clientY, id: item.id });
            }}
          />
        ))}
      </div>
      {menu && menuItem && (
        <HomeMenu
          x={menu.x}
          y={menu.y}
          room={WORKSPACE_MENU_ROOM}
          label="Workspace menu"
          onClose={closeMenu}
          items={[
            { label: 'Open', act: () => homeEvent('vantrel:home:load-workspace', menuItem) },
            // Read anew: the list shown may be older than what is stored.
            { label: 'Edit', act: () => setEditing(readSavedWorkspaces().find((item) => item.id === menuItem.id) ?? null) },
            'divider',
            { label: 'Delete', act: () => removeSavedWorkspace(menuItem.id), danger: true },
          ]}
        />
      )}
      {editing && (
        <SavedWorkspaceDetailsDialog
          item={editing}
          hosts={hosts}
          onClose={() => setEditing(null)}
          onSave={(id, patch) => {
            if (!updateSavedWorkspace(id, patch)) pushToast(STORAGE_WRITE_FAILED_MESSAGE, { tone: 'error' });
          }}
        />
      )}
    </>
  );
}

function DockItem({ label, name, onClick, add, disabled, children }: {
  label: string;
  name: string;
  onClick: () => void;
  add?: boolean;
  disabled?: boolean;
  children: React.ReactNode;
}) {
  return (
    <div className={`os-dock__item${add ? ' os-dock__item--add' : ''}`}>
      <button type="button" className="os-dock__item-btn" aria-label={name} disabled={disabled} onClick={onClick}>
        {children}
      </button>
      <span className="os-dock__label">{label}</span>
    </div>
  );
}

function Dock({ onRequestNewTab, onOpenSettings }: Pick<EmptyWorkspaceProps, 'onRequestNewTab' | 'onOpenSettings'>) {
  const canAdd = useAppStore((s) => canOpenTab(s));
  return (
    <div className="os-dock" role="toolbar" aria-label="Quick actions">
      <DockItem label="New Tab" name="New tab" add disabled={!canAdd} onClick={onRequestNewTab}>
        <IconPlus size={28} />
      </DockItem>
      <div className="os-dock__separator" />
      <DockItem label="Terminal" name="Open terminal" onClick={() => homeEvent('vantrel:home:open-terminal')}>
        <IconTerminal size={28} />
      </DockItem>
      <DockItem label="AI Chat" name="Toggle AI chat" onClick={() => homeEvent('vantrel:home:toggle-ai')}>
        <IconSparkle size={28} />
      </DockItem>
      <DockItem label="Browser" name="Open browser" onClick={() => homeEvent('vantrel:home:open-browser')}>
        <IconGlobe size={28} />
      </DockItem>
      <DockItem label="Marketplace" name="Open Marketplace" onClick={() => homeEvent('vantrel:home:open-marketplace')}>
        <IconStore size={28} />
      </DockItem>
      <div className="os-dock__separator" />
      <DockItem label="Settings" name="Settings" onClick={onOpenSettings}>
        <IconGear size={28} />
      </DockItem>
    </div>
  );
}

/** The home screen: clock, greeting, host and workspace cards and the dock over the backdrop. */
export function EmptyWorkspace({ onRequestNewTab, onSelectHost, onOpenSettings }: EmptyWorkspaceProps) {
  const now = useNow();
  return (
    <div className="os-desktop">
      <LiquidBackground />
      <Clock now={now} />
      <div className="os-desktop__content">
        <div className="os-desktop__greeting">{greetingFor(now)}</div>
        <HostsSection onSelectHost={onSelectHost} />
        <WorkspacesSection />
      </div>
      <Dock onRequestNewTab={onRequestNewTab} onOpenSettings={onOpenSettings} />
    </div>
  );
}

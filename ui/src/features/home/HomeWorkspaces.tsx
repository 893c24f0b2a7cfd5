import { useCallback, useState, type MouseEvent } from 'react';
import { useAppStore } from '../../store/useAppStore';
import { pushToast } from '../../lib/uiFeedback';
import { SavedWorkspaceDetailsDialog } from './SavedWorkspaceDetailsDialog';
import { readSavedWorkspaces, removeSavedWorkspace, updateSavedWorkspace, type SavedWorkspaceItem } from '../savedWorkspaces';
import { STORAGE_WRITE_FAILED_MESSAGE } from '../savedWorkspaces';
import { useSavedWorkspaces } from '../savedWorkspaces';
import { paneCountLabel } from '../savedWorkspaces';
import { ContextMenu } from '../../components/ContextMenu';
import { IconFolder } from './HomeIcons';
import { HomeCard } from './HomeCard';
import { homeEvent, type MenuAt } from './homeEvents';

function WorkspaceCard({ item, onMenu }: { item: SavedWorkspaceItem; onMenu: (event: MouseEvent) => void }) {
  const load = () => homeEvent('vantrel:home:load-workspace', item);
  return (
    <HomeCard
      label={`Open workspace ${item.name}`}
      onOpen={load}
      onMenu={onMenu}
      icon={<IconFolder size={48} strokeWidth={1.3} />}
      name={item.name}
      line={paneCountLabel(item.snapshot)}
    />
  );
}

/** The home screen's saved-workspace cards with their menu and details dialog. */
export function WorkspacesSection() {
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
        <ContextMenu
          x={menu.x}
          y={menu.y}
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

import { closeAllTabs } from './tabBarActions';
import { ContextMenu, type MenuEntry } from '../../components/ContextMenu';

export type Menu = { kind: 'workspace'; x: number; y: number } | { kind: 'pane'; paneId: string; x: number; y: number } | null;

interface TabMenuProps {
  menu: NonNullable<Menu>;
  onClose: () => void;
  onRename: () => void;
  onSave: (paneId?: string) => void;
  onUpdate: () => void;
}

/** The tab menu: rename, save as a workspace, close all. */
export function TabMenu({ menu, onClose, onRename, onSave, onUpdate }: TabMenuProps) {
  const saveItems: MenuEntry[] =
    menu.kind === 'workspace'
      ? [
          { label: 'Save all tabs as workspace…', act: () => onSave() },
          { label: 'Update workspace…', act: onUpdate },
        ]
      : [{ label: 'Save this tab as workspace…', act: () => onSave(menu.paneId) }];
  return (
    <ContextMenu
      x={menu.x}
      y={menu.y}
      label={menu.kind === 'workspace' ? 'Workspace tab menu' : 'Pane tab menu'}
      onClose={onClose}
      items={[{ label: 'Rename…', act: onRename }, ...saveItems, 'divider', { label: 'Close all tabs', act: () => void closeAllTabs(), danger: true }]}
    />
  );
}

import { ContextMenu, type MenuEntry } from '../../components/ContextMenu';
import { canOpenInEditor } from './editorOpener';
import type { SftpPanelController } from './useSftpPanelController';

/** The entry and area menus of the file browser. */
export function SftpContextMenu({ c }: { c: SftpPanelController }) {
  const menu = c.contextMenu;
  const close = () => c.setContextMenu(null);

  if (!menu) return null;
  const entry = c.selectedEntry;
  if (menu.kind === 'entry' && (!entry || entry.path !== menu.path)) return null;

  const items: MenuEntry[] =
    menu.kind === 'area' || !entry
      ? [
          { label: 'New Folder', act: () => c.openCreateDialog() },
          { label: 'New File', act: () => c.openCreateDialog('', 'file') },
        ]
      : [
          ...(entry.isDir
            ? []
            : [
                { label: 'Edit', act: () => c.openEntry(entry), disabled: !c.hostId || !canOpenInEditor() },
                { label: 'Download', act: () => void c.download(entry) },
              ]),
          { label: 'Copy path', act: () => void window.api.clipboard.writeText(entry.path) },
          { label: 'Move', act: () => c.openEntryDialog('move', entry) },
          { label: 'Rename', act: () => c.openEntryDialog('rename', entry) },
          ...(entry.isDir
            ? [
                { label: 'New Folder Here', act: () => c.openCreateDialog(entry.path) },
                { label: 'New File Here', act: () => c.openCreateDialog(entry.path, 'file') },
              ]
            : []),
          'divider',
          { label: 'Delete', act: () => c.openEntryDialog('delete', entry), danger: true },
        ];
  const label = menu.kind === 'area' || !entry ? 'Folder actions' : `Actions for ${entry.name}`;
  return <ContextMenu x={menu.x} y={menu.y} label={label} items={items} onClose={close} className="sftp-menu" />;
}

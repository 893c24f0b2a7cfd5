import { useEffect } from 'react';
import { createPortal } from 'react-dom';
import { canOpenInEditor } from './editorOpener';
import { menuPlacement } from './menuPlacement';
import type { SftpPanelController } from './useSftpPanelController';

/** The entry and area menus of the file browser. */
export function SftpContextMenu({ c }: { c: SftpPanelController }) {
  const menu = c.contextMenu;
  const close = () => c.setContextMenu(null);

  useEffect(() => {
    if (!menu) return;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && c.setContextMenu(null);
    const onClose = () => c.setContextMenu(null);
    window.addEventListener('click', onClose);
    window.addEventListener('blur', onClose);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('click', onClose);
      window.removeEventListener('blur', onClose);
      window.removeEventListener('keydown', onKey);
    };
  }, [menu, c]);

  if (!menu) return null;
  const entry = c.selectedEntry;
  if (menu.kind === 'entry' && (!entry || entry.path !== menu.path)) return null;

  const item = (label: string, action: () => void, options: { danger?: boolean; disabled?: boolean } = {}) => (
    <button
      type="button"
      role="menuitem"
      className={`workspace-tab-context-menu__item${options.danger ? ' workspace-tab-context-menu__item--danger' : ''}`}
      disabled={options.disabled}
      onClick={() => {
        close();
        action();
      }}
    >
      {label}
    </button>
  );

  const body =
    menu.kind === 'area' || !entry ? (
      <div className="workspace-tab-context-menu sftp-menu" role="menu" aria-label="Folder actions" style={{ position: 'fixed', ...menuPlacement(menu.x, menu.y, { width: window.innerWidth, height: window.innerHeight }) }}>
        {item('New Folder', () => c.openCreateDialog())}
        {item('New File', () => c.openCreateDialog('', 'file'))}
      </div>
    ) : (
      <div className="workspace-tab-context-menu sftp-menu" role="menu" aria-label={`Actions for ${entry.name}`} style={{ position: 'fixed', ...menuPlacement(menu.x, menu.y, { width: window.innerWidth, height: window.innerHeight }) }}>
        {!entry.isDir && item('Edit', () => c.openEntry(entry), { disabled: !c.hostId || !canOpenInEditor() })}
        {!entry.isDir && item('Download', () => void c.download(entry))}
        {item('Copy path', () => void window.api.clipboard.writeText(entry.path))}
        {item('Move', () => c.openEntryDialog('move', entry))}
        {item('Rename', () => c.openEntryDialog('rename', entry))}
        {entry.isDir && item('New Folder Here', () => c.openCreateDialog(entry.path))}
        {entry.isDir && item('New File Here', () => c.openCreateDialog(entry.path, 'file'))}
        <div className="workspace-tab-context-menu__divider" role="separator" />
        {item('Delete', () => c.openEntryDialog('delete', entry), { danger: true })}
      </div>
    );
  return createPortal(body, document.body);
}

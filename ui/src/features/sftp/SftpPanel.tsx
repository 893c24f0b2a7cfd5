import { useEffect } from 'react';
import { watchDesktopDrops } from './desktopDrop';
import { pathParts, parentRemotePath } from './sftpPaths';
import { SftpContextMenu } from './SftpContextMenu';
import { SftpDialogs } from './SftpDialogs';
import { ToolbarIcon } from './SftpIcons';
import { SftpTransfers } from './SftpTransfers';
import { TreeRows } from './SftpTreeRows';
import type { SftpTransport } from './sftpTransport';
import { useSftpPanelController } from './useSftpPanelController';
import './sftp-panel.css';

export interface SftpPanelProps {
  paneId: string;
  sessionId: string;
  transport?: SftpTransport;
  initialPath?: string;
}

/** The file browser of one session: a folder as a tree, with transfers and the file operations. */
export function SftpPanel(props: SftpPanelProps) {
  const c = useSftpPanelController(props);
  useEffect(watchDesktopDrops, []);

  const folders = c.items.filter((item) => item.type === 'd').length;
  const files = c.items.length - folders;
  const hasTransfers = Object.keys(c.transfers).length > 0;

  const listBody = (() => {
    if (c.loading && !c.refreshing) return <div className="sftp-panel__state">Loading…</div>;
    if (c.error) return <div className="sftp-panel__state sftp-panel__state--error" role="alert">{c.error}</div>;
    if (c.uploading && !hasTransfers) return <div className="sftp-panel__state">Uploading…</div>;
    if (c.items.length === 0) return <div className="sftp-panel__state">Empty folder</div>;
    return (
      <div role="tree" aria-label={c.currentPath}>
        <TreeRows items={c.items} folder={c.currentPath} depth={0} c={c} />
      </div>
    );
  })();

  return (
    <div className="sftp-panel" onKeyDown={c.onKeyDown} tabIndex={-1}>
      <div className="sftp-panel__header">
        <div className="sftp-panel__heading">
          <span className="sftp-panel__title">Remote Explorer</span>
          <span className="sftp-panel__counts">
            <span>{folders} folders</span>
            <span>{files} files</span>
          </span>
        </div>
        <div className="sftp-panel__toolbar">
          {(
            [
              ['back', 'Back', () => void c.loadList(parentRemotePath(c.currentPath)), c.currentPath === '/'],
              ['refresh', 'Refresh', () => void c.refreshCurrent(), false],
              ['new-folder', 'New folder', () => c.openCreateDialog(), false],
            ] as const
          ).map(([icon, label, action, disabled]) => (
            <button key={icon} type="button" className="sftp-tool" title={label} aria-label={label} disabled={disabled} onClick={action}>
              <ToolbarIcon name={icon} />
            </button>
          ))}
          <form
            className="sftp-panel__path-form"
            onSubmit={(event) => {
              event.preventDefault();
              void c.loadList(c.pathDraft);
            }}
          >
            <input
              className="sftp-panel__path"
              aria-label="Remote path"
              spellCheck={false}
              value={c.pathDraft}
              onChange={(event) => c.setPathDraft(event.target.value)}
            />
          </form>
        </div>
        <nav className="sftp-panel__crumbs" aria-label="Breadcrumbs">
          {pathParts(c.currentPath).map((crumb, index, all) => (
            <span key={crumb.path} className="sftp-panel__crumb-item">
              {index > 1 && <span className="sftp-panel__crumb-sep">/</span>}
              <button
                type="button"
                className="sftp-panel__crumb"
                aria-current={index === all.length - 1 ? 'page' : undefined}
                onClick={() => void c.loadList(crumb.path)}
              >
                {crumb.label}
              </button>
            </span>
          ))}
        </nav>
      </div>
      <div
        className={`sftp-panel__list${c.dropActive ? ' is-drop-active' : ''}${c.dropTargetPath === c.currentPath ? ' is-drop-target' : ''}`}
        onDragOver={(event) => c.dropHandlers.onDragOver(event)}
        onDragLeave={c.dropHandlers.onListDragLeave}
        onDrop={(event) => c.dropHandlers.onDrop(event)}
        onContextMenu={(event) => {
          event.preventDefault();
          c.setContextMenu({ x: event.clientX, y: event.clientY, kind: 'area' });
        }}
      >
        {c.dropActive && <div className="sftp-panel__drop-banner">Drop files or folders to upload</div>}
        <SftpTransfers rows={c.transfers} />
        {listBody}
      </div>
      <SftpContextMenu c={c} />
      <SftpDialogs c={c} />
    </div>
  );
}

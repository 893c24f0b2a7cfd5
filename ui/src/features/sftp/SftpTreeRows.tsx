import { formatSize } from '../../lib/format';
import { fileKind } from './fileKind';
import { joinRemotePath } from './sftpPaths';
import { Chevron, FileIcon, FolderIcon } from './SftpIcons';
import type { SftpListItem } from './sftpTransport';
import type { SelectedEntry } from './sftpPanelRules';
import type { SftpPanelController } from './useSftpPanelController';

const indent = (depth: number) => 14 + 18 * depth;

function TreeRow({ item, folder, depth, c }: { item: SftpListItem; folder: string; depth: number; c: SftpPanelController }) {
  const path = joinRemotePath(folder, item.name);
  const isDir = item.type === 'd';
  const entry: SelectedEntry = { path, name: item.name, isDir };
  const open = isDir && c.expanded[path] === true;
  const loadingChildren = isDir && c.loadingChildren[path] === true;
  const highlighted = c.selectedPath === path || c.draggedPath === path;
  const children = c.childLists[path];
  const folderDrop = isDir
    ? {
        onDragOver: (event: React.DragEvent) => c.dropHandlers.onDragOver(event, path),
        onDragLeave: c.dropHandlers.onRowDragLeave,
        onDrop: (event: React.DragEvent) => c.dropHandlers.onDrop(event, path),
      }
    : {};

  return (
    <>
      <div
        className={`sftp-row${highlighted ? ' is-selected' : ''}${c.dropTargetPath === path ? ' is-drop-target' : ''}`}
        role="treeitem"
        aria-level={depth + 1}
        aria-expanded={isDir ? open : undefined}
        aria-selected={c.selectedPath === path}
        data-path={path}
        style={{ paddingLeft: indent(depth) }}
        draggable={!isDir}
        onDragStart={isDir ? undefined : (event) => c.startRowDrag(event, entry)}
        onDragEnd={c.endRowDrag}
        onContextMenu={(event) => {
          event.preventDefault();
          event.stopPropagation();
          c.selectEntry(entry);
          c.setContextMenu({ x: event.clientX, y: event.clientY, kind: 'entry', path });
        }}
        {...folderDrop}
      >
        {isDir ? (
          <button
            type="button"
            className="sftp-row__chevron"
            aria-label={`${open ? 'Collapse' : 'Expand'} ${item.name}`}
            onClick={(event) => {
              event.stopPropagation();
              void c.toggleDirectory(path);
            }}
          >
            <Chevron open={open} />
          </button>
        ) : (
          <span className="sftp-row__chevron-space" />
        )}
        <div
          className="sftp-row__main"
          role="button"
          tabIndex={0}
          onClick={() => {
            c.selectEntry(entry);
            c.openEntry(entry);
          }}
          onDoubleClick={() => c.openEntry(entry)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' || event.key === ' ') {
              event.preventDefault();
              c.openEntry(entry);
            }
          }}
        >
          {isDir ? <FolderIcon open={open} /> : <FileIcon kind={fileKind(item.name)} />}
          <span className="sftp-row__name">{item.name}</span>
          <span className="sftp-row__meta">{loadingChildren ? 'Loading…' : isDir ? '' : formatSize(item.size)}</span>
        </div>
      </div>
      {open && loadingChildren && !children && (
        <div className="sftp-row sftp-row--placeholder" style={{ paddingLeft: indent(depth + 1) }}>
          Loading…
        </div>
      )}
      {open && children && <TreeRows items={children} folder={path} depth={depth + 1} c={c} />}
    </>
  );
}

/** The rows of one folder, with the rows of its open sub-folders below each. */
export function TreeRows({ items, folder, depth, c }: { items: readonly SftpListItem[]; folder: string; depth: number; c: SftpPanelController }) {
  return (
    <>
      {items.map((item) => (
        <TreeRow key={item.name} item={item} folder={folder} depth={depth} c={c} />
      ))}
    </>
  );
}

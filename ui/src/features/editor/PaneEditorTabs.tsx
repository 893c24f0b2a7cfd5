import { useMemo, useState, type DragEvent, type KeyboardEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../store/useAppStore';
import { closeEditorTabAsking } from './dirtyClose';
import { documentKey, isDirty, useEditorDocuments } from './editorDocuments';
import { CloseIcon, EditorFileIcon, renderDirectoryPath, SaveIcon } from './EditorHeaderShared';
import { basename } from './editorPaths';
import { EDITOR_SAVE_EVENT_PREFIX } from './editorSave';
import { editorTabsOf } from './editorTabActions';
import { dropSide, EDITOR_TAB_TYPE, editorTabDragData } from './editorTabDrag';
import { activateEditorTab, reorderEditorTab } from './editorCommands';

type Hint = { path: string; side: 'before' | 'after' } | null;

/** The file tabs of an editor pane in its header: click to activate, drag to reorder or split. */
export function PaneEditorTabs({ paneId }: { paneId: string }) {
  const pane = useAppStore((s) => s.panes[paneId]);
  const active = pane?.editorPath ?? null;
  const split = !!pane?.editorSecondaryPath && !!pane?.editorSplitDirection;
  // Derived outside the selector: a fresh array from inside it would never compare equal.
  const tabs = useMemo(() => (pane ? editorTabsOf(pane) : []), [pane]);
  const dirty = useEditorDocuments(useShallow((s) => tabs.filter((path) => isDirty(s.documents[documentKey(paneId, path)]))));
  const [hint, setHint] = useState<Hint>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  if (split || tabs.length === 0) return null;

  const endDrag = () => {
    setHint(null);
    setDragged(null);
    useAppStore.getState().setDraggingEditorTab(null);
  };
  const over = (event: DragEvent, path: string) => {
    if (!event.dataTransfer.types.includes(EDITOR_TAB_TYPE) || path === dragged) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    setHint({ path, side: dropSide(event.clientX, event.currentTarget.getBoundingClientRect()) });
  };
  const drop = (event: DragEvent, target: string) => {
    event.preventDefault();
    event.stopPropagation();
    const path = dragged ?? event.dataTransfer.getData(EDITOR_TAB_TYPE);
    if (path && path !== target) {
      reorderEditorTab(paneId, path, target, dropSide(event.clientX, event.currentTarget.getBoundingClientRect()));
    }
    endDrag();
  };
  const closeKey = (event: KeyboardEvent, path: string) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    void closeEditorTabAsking(paneId, path);
  };

  return (
    <div className="pane-chrome__editor-inline">
      {active && renderDirectoryPath(active)}
      <div
        className="editor-panel__tabs"
        role="tablist"
        aria-label="Editor files"
        onDragLeave={(event) => {
          if (!(event.relatedTarget instanceof Node) || !event.currentTarget.contains(event.relatedTarget)) setHint(null);
        }}
      >
        {tabs.map((path) => {
          const name = basename(path);
          const hinted = hint?.path === path ? ` is-drop-${hint.side}` : '';
          return (
            <div
              key={path}
              role="tab"
              aria-selected={path === active}
              tabIndex={0}
              title={path}
              className={`editor-panel__tab${path === active ? ' is-active' : ''}${dirty.includes(path) ? ' is-dirty' : ''}${hinted}`}
              draggable
              onDragStart={(event) => {
                event.stopPropagation();
                for (const [type, value] of editorTabDragData(paneId, path)) event.dataTransfer.setData(type, value);
                event.dataTransfer.effectAllowed = 'move';
                setDragged(path);
                useAppStore.getState().setDraggingEditorTab({ sourcePaneId: paneId, editorPath: path });
              }}
              onDragEnd={(event) => {
                // The header's own drag-end would take the tab for a dragged pane.
                event.stopPropagation();
                endDrag();
              }}
              onDragOver={(event) => over(event, path)}
              onDrop={(event) => drop(event, path)}
              onClick={() => {
                const s = useAppStore.getState();
                activateEditorTab(paneId, path);
                s.setFocusedPane(paneId);
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter' || event.key === ' ') activateEditorTab(paneId, path);
              }}
            >
              <span className="editor-panel__tab-dot" aria-hidden="true" />
              <EditorFileIcon path={path} />
              <span className="editor-panel__tab-name">{name}</span>
              {tabs.length > 1 && (
                <span
                  role="button"
                  tabIndex={0}
                  aria-label={`Close ${name}`}
                  className="editor-panel__tab-close"
                  onClick={(event) => {
                    event.stopPropagation();
                    void closeEditorTabAsking(paneId, path);
                  }}
                  onKeyDown={(event) => closeKey(event, path)}
                >
                  <CloseIcon />
                </span>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

/** The header's Save button: asks the pane's editor to save its focused file. */
export function EditorSaveButton({ paneId }: { paneId: string }) {
  return (
    <button
      type="button"
      className="pane-chrome__save"
      aria-label="Save"
      title="Save"
      onClick={() => window.dispatchEvent(new Event(`${EDITOR_SAVE_EVENT_PREFIX}${paneId}`))}
    >
      <SaveIcon />
    </button>
  );
}

import type { DraggingEditorTab } from '../../model/appState';

const EDITOR_SOURCE_TYPE = 'application/x-vantrel-editor-source-pane-id';
const EDITOR_PATH_TYPE = 'application/x-vantrel-editor-tab-path';
export const EDITOR_TAB_TYPE = 'application/x-vantrel-editor-tab';
export const EDITOR_PANE_MARK_PREFIX = 'application/x-vantrel-editor-pane-';

/** The drag data of an editor tab; the pane mark names the source among the types, readable during drag-over. */
export function editorTabDragData(sourcePaneId: string, path: string): Array<[string, string]> {
  return [
    [EDITOR_TAB_TYPE, path],
    [EDITOR_PATH_TYPE, path],
    [EDITOR_SOURCE_TYPE, sourcePaneId],
    [`${EDITOR_PANE_MARK_PREFIX}${sourcePaneId}`, '1'],
    ['text/plain', path],
  ];
}

/** The dragged tab of a drop: the drag data first, else the store's drag state. */
export function droppedEditorTab(data: DataTransfer | null, dragging: DraggingEditorTab | null): DraggingEditorTab | null {
  const sourcePaneId = data?.getData(EDITOR_SOURCE_TYPE) || dragging?.sourcePaneId;
  const editorPath = data?.getData(EDITOR_PATH_TYPE) || dragging?.editorPath;
  return sourcePaneId && editorPath ? { sourcePaneId, editorPath } : null;
}

/** Where a drop on a tab puts the dragged one: before it left of its middle, else after. */
export function dropSide(clientX: number, rect: Pick<DOMRect, 'left' | 'width'>): 'before' | 'after' {
  return clientX < rect.left + rect.width / 2 ? 'before' : 'after';
}

import { debugLog } from '../../lib/debugLog';
import { randomId } from '../../lib/randomId';
import type { SplitDropZone } from '../../model/splitLayout';
import { applyChange as apply, useAppStore } from '../../store/useAppStore';
import * as editorTabs from './editorTabActions';

// The editor tab actions applied to the store.

const state = () => useAppStore.getState();

/** Opens the file in the host's editor pane, or a new one; null at the tab limit. */
export function openEditorTab({ hostId, editorPath }: { hostId: string; editorPath: string }): string | null {
  const { change, paneId } = editorTabs.openEditorTab(state(), hostId, editorPath, randomId());
  apply(change);
  return paneId;
}

export function activateEditorTab(paneId: string, path: string): void {
  apply(editorTabs.activateEditorTab(state(), paneId, path));
}

export function closeEditorTab(paneId: string, path: string): void {
  apply(editorTabs.closeEditorTab(state(), paneId, path));
}

export function reorderEditorTab(paneId: string, dragged: string, target: string, side: 'before' | 'after'): void {
  apply(editorTabs.reorderEditorTab(state(), paneId, dragged, target, side));
}

export function splitEditorViewInPane(paneId: string, path: string, zone: SplitDropZone): void {
  apply(editorTabs.splitEditorViewInPane(state(), paneId, path, zone));
}

export function closeEditorSplitInPane(paneId: string): void {
  apply(editorTabs.closeEditorSplitInPane(state(), paneId));
}

/** Moves the tab into a new pane beside the target; the new pane's id, or null when refused. */
export function splitEditorTabToTargetPane(sourceId: string, path: string, targetId: string, zone: SplitDropZone): string | null {
  debugLog('editor-split', 'splitEditorTabToTargetPane called', { sourceId, path, targetId, zone });
  const newPaneId = randomId();
  const change = editorTabs.splitEditorTabToTargetPane(state(), sourceId, path, targetId, zone, newPaneId);
  if (!change) return null;
  apply(change);
  debugLog('editor-split', 'splitEditorTabToTargetPane applied', { sourceId, path, targetId, zone, newPaneId });
  return newPaneId;
}

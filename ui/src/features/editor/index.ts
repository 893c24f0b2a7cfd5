// The feature's face: what other features and the composition root may use of it.
export { mayClosePanes, moveEditorTabAsking } from './dirtyClose';
export { splitEditorViewInPane } from './editorCommands';
export { droppedEditorTab } from './editorTabDrag';
export { EditorSaveButton, PaneEditorTabs } from './PaneEditorTabs';
export { useEditorOpening } from './useEditorOpening';

export const editorPaneBody = () => import('./EditorPanel');

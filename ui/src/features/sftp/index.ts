// The feature's face: what other features and the composition root may use of it.
export { registerEditorOpener } from './editorOpener';

export const sftpPaneBody = () => import('./SftpPane');

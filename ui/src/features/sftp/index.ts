// The feature's face: what other features and the composition root may use of it.
export { openFileInEditor, registerEditorOpener } from './editorOpener';

export const sftpPaneBody = () => import('./SftpPane');
export type { DroppedFile, SftpListItem, SftpProgress, SftpReply, SftpTransport } from './sftpTransport';
export { localDownloadName, UNUSABLE_DOWNLOAD_NAME } from './downloadName';
export { NO_DROP_PATHS } from './localSftpTransport';
export { uploadTargetPath } from './sftpPaths';
export { newTransferId } from './transferRows';
export const relaySftpPanel = () => import('./SftpPanel').then((m) => ({ default: m.SftpPanel }));
export { SFTP_FILE_REF_TYPE, type SftpDraggedReference } from './useSftpPanelController';
export { isDesktopFileDrag, watchDesktopDrops, withDesktopPaths } from './desktopDrop';

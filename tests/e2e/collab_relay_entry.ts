// What the relay tests install in each window: a collaboration client of their own (the panel
// that builds shares is not there yet), the relay transport, and the window's drop notices.
export { createCollabClient } from '../../ui/src/features/collab/useCollabStore';
export { openWindowSocket, splitSocketAddress } from '../../ui/src/features/collab/collabSocket';
export { createCollabSftpTransport } from '../../ui/src/features/collab/collabSftpTransport';
export { watchDesktopDrops, withDesktopPaths } from '../../ui/src/features/sftp/desktopDrop';

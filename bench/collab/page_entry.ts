// What the benchmark installs in each window: the collaboration client and the terminal
// sessions service it taps, so that a share can be driven from the page.
export { createCollabClient } from '../../ui/src/features/collab/useCollabStore';
export { openWindowSocket } from '../../ui/src/features/collab/collabSocket';
export { followShellOutput } from '../../ui/src/services/terminalSessions';

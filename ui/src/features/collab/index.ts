export {
  CollabClientMessageSchema,
  CollabServerMessageSchema,
  encodeClientFrame,
  parseServerFrame,
  type CollabClientMessage,
  type CollabKind,
  type CollabLayout,
  type CollabMember,
  type CollabPaneKind,
  type CollabRole,
  type CollabServerMessage,
  type CollabTree,
  type SftpListing,
} from './frames';
export {
  useCollabStore,
  setCollabSwitchKindHandler,
  getCollabSharedPaneId,
  getMyUsername,
  type CollabState,
  type CollabStore,
} from './useCollabStore';
export { collabSoundEnabled, setCollabSoundEnabled } from './collabSound';
export { sharedKindFromLayout } from './collabRules';
export { GUEST_BUFFER_CAP } from './guestMirrors';
export type { CollabChatMsg, CollabInvite, CollabSession, SharePane, ShareRequest, SwitchQuestion } from './collabTypes';
export { createCollabSftpTransport } from './collabSftpTransport';
export { CollabPanelRegion } from './CollabPanelRegion';
export { useCollabWorkspace, type CollabGuestTab, type CollabWorkspace, type PaneKindSwitch } from './useCollabWorkspace';
export const collabGuestView = () => import('./CollabGuestView');

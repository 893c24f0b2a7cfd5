import type { CollabKind, CollabLayout, CollabMember, CollabPaneKind, CollabRole, SftpListing } from './frames';

export interface CollabQuote {
  from: string;
  text: string;
}

export interface CollabChatMsg {
  from: string;
  text: string;
  ts: number;
  /** An own message the service has not echoed yet. */
  pending?: boolean;
  replyTo?: CollabQuote;
}

export interface CollabInvite {
  code: string;
  kind: CollabKind;
  title: string;
  from: string;
}

export interface CollabSession {
  code: string;
  kind: CollabKind;
  title: string;
  role: CollabRole;
  host: string;
}

/** One pane of a share: its stream id is the host's pane id. */
export interface SharePane {
  paneId: string;
  /** The pane's live session; empty for browser panes. */
  sessionId: string;
  kind: CollabPaneKind;
  title: string;
  meta?: string;
  /** An SFTP pane's shared folder ("/" shares all the login can reach); else the folder it shows. */
  root?: string;
}

export interface ShareRequest {
  kind: CollabKind;
  title: string;
  layout: CollabLayout;
  panes: SharePane[];
}

/** A guest's request to turn the shared pane into another kind, waiting for the host's answer. */
export interface SwitchQuestion {
  from: string;
  username: string;
  kind: 'terminal' | 'sftp';
}

export type ConnStatus = 'disconnected' | 'connecting' | 'connected';

export type { CollabKind, CollabLayout, CollabMember, CollabPaneKind, CollabRole, SftpListing };

import type { PaneKind } from '../types/records';

/** What sets the panes of one kind apart; the frame, the tab bar and the connection read it here. */
export interface PaneKindRules {
  /** The backend session the pane opens to its host when it shows; null: none. */
  session: 'shell' | 'files' | null;
  /** Shown inside the pane frame with header and drop targets (Home fills the area itself). */
  framed: boolean;
  /**
   * The header's left part: the editable title with the host line, or the kind's own parts
   * (the editor's tabs and save button, from its feature).
   */
  header: 'title' | 'own';
  /** The header's Terminal / SFTP switch. */
  modeSwitch: boolean;
  /** The word before user@host under the title; null: no host line. */
  hostLine: 'ssh' | 'sftp' | null;
  /** The title unless the user named the pane; 'file' names it by its open file, 'host' by its host. */
  title: string | 'file' | 'host';
  /** The body needs an open file besides the session. */
  needsFile: boolean;
  /** Holds a backend resource, so it counts against the tab limit. */
  countsAgainstLimit: boolean;
  /** The user may close it. */
  closable: boolean;
  /** The frame's short label over its state text. */
  label: string;
  loadingText: string;
}

const shellPane = { session: 'shell', framed: true, header: 'title', modeSwitch: true, hostLine: 'ssh', title: 'host', needsFile: false, countsAgainstLimit: true, closable: true } as const;

export const PANE_KINDS: Readonly<Record<PaneKind, PaneKindRules>> = {
  terminal: { ...shellPane, label: 'TERM', loadingText: 'Loading terminal…' },
  sftp: { ...shellPane, session: 'files', hostLine: 'sftp', label: 'SFTP', loadingText: 'Loading SFTP…' },
  editor: { ...shellPane, session: 'files', header: 'own', modeSwitch: false, title: 'file', needsFile: true, label: 'EDIT', loadingText: 'Loading editor…' },
  browser: { ...shellPane, session: null, modeSwitch: false, hostLine: null, title: 'Browser', label: '', loadingText: 'Loading browser…' },
  settings: { ...shellPane, session: null, modeSwitch: false, hostLine: null, title: 'Settings', countsAgainstLimit: false, label: '', loadingText: 'Loading settings…' },
  home: { ...shellPane, session: null, framed: false, modeSwitch: false, title: 'Home', countsAgainstLimit: false, closable: false, label: '', loadingText: 'Loading…' },
};

export function paneKind(kind: PaneKind): PaneKindRules {
  return PANE_KINDS[kind];
}

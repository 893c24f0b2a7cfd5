import { randomId } from '../lib/randomId';
import { paneKind, type PaneKindRules } from '../model/paneKinds';
import type { PaneRuntime } from '../model/paneRecords';
import { useAppStore } from '../store/useAppStore';
import { useSshBackedSessions } from '../store/sshBackedSessions';
import type { OkOrError } from '../types/api';
import type { Credentials, Host } from '../types/records';
import { errorText } from '../lib/errorText';

export type SetPane = (paneId: string, fields: Partial<PaneRuntime>) => void;

export const MISSING_USERNAME_MESSAGE = 'Set username and password for this host (edit host in sidebar).';
const CONNECT_FAILED_MESSAGE = 'SSH connection failed.';

const sshBacked = () => useSshBackedSessions.getState();

export function markSshBacked(sessionId: string): void {
  sshBacked().mark(sessionId);
}

// A plain text rejection is the bridge refusing the call's arguments, nothing to show the user.
function rejectionMessage(error: unknown): string {
  return (typeof error === 'object' && error !== null && errorText(error)) || CONNECT_FAILED_MESSAGE;
}

function workingPath(pane: PaneRuntime, host: Host): string | null {
  return pane.workspacePath?.trim() || host.defaultPath?.trim() || null;
}

/** Still the attempt that owns the pane: the pane exists, is a tab, and carries this session. */
function isCurrent(paneId: string, sessionId: string): boolean {
  const s = useAppStore.getState();
  return s.tabOrder.includes(paneId) && s.panes[paneId]?.sessionId === sessionId;
}

async function closeSsh(sessionId: string): Promise<void> {
  sshBacked().forget(sessionId);
  window.api.ssh.removeListeners(sessionId);
  await window.api.ssh.disconnect(sessionId).catch(() => undefined);
}

async function closeSftp(sessionId: string): Promise<void> {
  await window.api.sftp.disconnect(sessionId).catch(() => undefined);
}

/** Opens the pane's SSH or SFTP session with the host's stored credentials; the outcome goes into the pane. */
export async function connectPaneToHost(paneId: string, _pane: PaneRuntime, host: Host, setPane: SetPane): Promise<void> {
  const pane = useAppStore.getState().panes[paneId];
  if (!pane || pane.status === 'connecting' || pane.sessionId || !paneKind(pane.kind).session) return;
  if (host.authType !== 'local' && !host.username?.trim()) {
    setPane(paneId, { status: 'error', errorMsg: MISSING_USERNAME_MESSAGE });
    return;
  }
  const sessionId = randomId();
  setPane(paneId, { sessionId, status: 'connecting', errorMsg: undefined, workspacePath: workingPath(pane, host) });

  let credentials: Credentials;
  try {
    credentials = (await window.api.creds.get(host.id)) ?? {};
  } catch (error) {
    // Never leave the pane stuck in "connecting", which would block every later attempt.
    if (isCurrent(paneId, sessionId)) setPane(paneId, { sessionId: null, status: 'error', errorMsg: rejectionMessage(error) });
    return;
  }
  if (!isCurrent(paneId, sessionId)) return;

  const terminal = paneKind(pane.kind).session === 'shell';
  const options = {
    sessionId,
    host: host.hostname,
    port: host.port || 22,
    username: host.username,
    authType: host.authType ?? 'password',
    password: credentials.password,
    passphrase: credentials.passphrase,
    privateKeyPath: host.privateKeyPath,
  };
  let reply: OkOrError;
  try {
    reply = terminal
      ? await window.api.ssh.connect({
          ...options,
          keepaliveInterval: useAppStore.getState().terminalPrefs.sshKeepaliveInterval,
          agentForwarding: host.agentForwarding ?? false,
        })
      : await window.api.sftp.connect(options);
  } catch (error) {
    reply = { error: rejectionMessage(error) };
  }
  const opened = !reply.error;
  if (opened && terminal) markSshBacked(sessionId);
  if (!isCurrent(paneId, sessionId)) {
    // Overtaken or closed meanwhile: nobody will ever close this session but us.
    if (opened) await (terminal ? closeSsh(sessionId) : closeSftp(sessionId));
    return;
  }
  if (reply.error) setPane(paneId, { sessionId: null, status: 'error', errorMsg: reply.error });
  else setPane(paneId, { status: 'connected' });
}

/** Whether a pane other than `paneId` holds the session (optionally only panes of the given session kind). */
function sessionUsedElsewhere(paneId: string, sessionId: string, session?: PaneKindRules['session']): boolean {
  return Object.entries(useAppStore.getState().panes).some(
    ([id, pane]) => id !== paneId && pane.sessionId === sessionId && (!session || paneKind(pane.kind).session === session),
  );
}

/** Closes the pane's session (unless another pane still uses it) and leaves the pane idle. */
export async function disconnectPaneSession(paneId: string, pane: PaneRuntime, setPane: SetPane): Promise<void> {
  const sessionId = pane.sessionId;
  if (!sessionId) return;
  const session = paneKind(pane.kind).session;
  if (session === 'shell') {
    await closeSsh(sessionId);
  } else if (session === 'files') {
    if (!sessionUsedElsewhere(paneId, sessionId, 'files')) await closeSftp(sessionId);
    // A file pane switched from a terminal also holds the SSH connection under that id.
    if (sshBacked().ids.has(sessionId) && !sessionUsedElsewhere(paneId, sessionId)) await closeSsh(sessionId);
  }
  setPane(paneId, { status: 'idle', sessionId: null, errorMsg: undefined });
}

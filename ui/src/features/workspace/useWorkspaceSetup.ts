import { useEffect } from 'react';
import { useAppStore } from '../../store/useAppStore';
import { loadHosts } from './hostActions';

/** At mount: loads the host list, and follows the bridge's reports of closed sessions. */
export function useWorkspaceSetup(): void {
  useEffect(() => {
    void loadHosts();
    const closed = (sessionId: unknown) => {
      if (typeof sessionId === 'string') useAppStore.getState().applySessionClosed(sessionId);
    };
    const offSsh = window.api.ssh.onClosed(closed);
    const offSftp = window.api.sftp.onClosed?.(closed);
    return () => {
      offSsh();
      offSftp?.();
    };
  }, []);
}

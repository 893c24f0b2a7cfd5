import { useEffect, useState } from 'react';
import { PULLED_PERMISSION_MODE_EVENT, PULLED_PERMISSION_MODE_KEY, readPulledPermissionMode } from '../../lib/pulledPermissionMode';

/** The permission mode an account pull held back, kept fresh while the page is open. */
export function usePulledPermissionMode() {
  const [mode, setMode] = useState(() => readPulledPermissionMode());

  useEffect(() => {
    const reread = () => setMode(readPulledPermissionMode());
    const onStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === PULLED_PERMISSION_MODE_KEY) reread();
    };
    window.addEventListener(PULLED_PERMISSION_MODE_EVENT, reread);
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener(PULLED_PERMISSION_MODE_EVENT, reread);
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  return mode;
}

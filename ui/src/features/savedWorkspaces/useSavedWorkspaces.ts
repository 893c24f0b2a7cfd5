import { useEffect, useState } from 'react';
import { readSavedWorkspaces, SAVED_WORKSPACES_CHANGED_EVENT, type SavedWorkspaceItem } from './savedWorkspacesStorage';

/** The saved list, read at mount and again whenever any write changed it. */
export function useSavedWorkspaces(): SavedWorkspaceItem[] {
  const [items, setItems] = useState(readSavedWorkspaces);
  useEffect(() => {
    const reread = () => setItems(readSavedWorkspaces());
    window.addEventListener(SAVED_WORKSPACES_CHANGED_EVENT, reread);
    return () => window.removeEventListener(SAVED_WORKSPACES_CHANGED_EVENT, reread);
  }, []);
  return items;
}

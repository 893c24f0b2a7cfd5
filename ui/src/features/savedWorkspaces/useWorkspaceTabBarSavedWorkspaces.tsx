import { useCallback, useEffect, useState } from 'react';
import { paneDisplayTitle } from '../../model/paneDisplayTitle';
import { pushToast, requestConfirm } from '../../lib/uiFeedback';
import { useAppStore } from '../../store/useAppStore';
import { appendSavedWorkspace, readSavedWorkspaces, updateSavedWorkspace, type SavedWorkspaceItem } from './savedWorkspacesStorage';
import { SaveWorkspaceDialog, UpdateWorkspaceDialog } from './SaveWorkspaceDialogs';
import { HOME_ONLY_MESSAGE, NOTHING_SHOWN_SAVE_MESSAGE, NOTHING_SHOWN_UPDATE_MESSAGE, shownSnapshot, shownTree } from './shownSnapshot';

export const REQUEST_SAVE_WORKSPACE_EVENT = 'vantrel-request-save-workspace';
export const STORAGE_WRITE_FAILED_MESSAGE = 'The workspace could not be saved: the browser storage refused the write.';

type SaveState = { name: string; target: string | null } | null;
type UpdateState = { items: SavedWorkspaceItem[]; selectedId: string | null } | null;

const nothingShown = () => shownTree(useAppStore.getState()) === null;

/** The tab bar's save and update flows with their dialogs. */
export function useWorkspaceTabBarSavedWorkspaces(activeTitle: string | null) {
  const [save, setSave] = useState<SaveState>(null);
  const [update, setUpdate] = useState<UpdateState>(null);

  const openSaveWorkspaceModal = useCallback(
    (paneId?: string) => {
      if (nothingShown()) {
        pushToast(NOTHING_SHOWN_SAVE_MESSAGE, { tone: 'warning' });
        return;
      }
      if (paneId === undefined) {
        setSave({ name: activeTitle?.trim() ?? '', target: null });
        return;
      }
      const s = useAppStore.getState();
      const pane = s.panes[paneId];
      if (pane?.kind === 'home') {
        pushToast(HOME_ONLY_MESSAGE, { tone: 'info' });
        return;
      }
      setSave({ name: paneDisplayTitle(pane, s.hosts.find((h) => h.id === pane?.hostId)), target: paneId });
    },
    [activeTitle],
  );

  useEffect(() => {
    const request = () => openSaveWorkspaceModal();
    window.addEventListener(REQUEST_SAVE_WORKSPACE_EVENT, request);
    return () => window.removeEventListener(REQUEST_SAVE_WORKSPACE_EVENT, request);
  }, [openSaveWorkspaceModal]);

  const commitSaveWorkspace = useCallback(async () => {
    if (!save) return;
    const name = save.name.trim();
    if (!name) return;
    const shown = shownSnapshot(useAppStore.getState(), save.target);
    if ('refused' in shown) {
      setSave(null);
      if (shown.refused === 'nothing-shown') pushToast(NOTHING_SHOWN_SAVE_MESSAGE, { tone: 'warning' });
      if (shown.refused === 'home-only') pushToast(HOME_ONLY_MESSAGE, { tone: 'info' });
      return;
    }
    let result = appendSavedWorkspace(name, shown.snapshot);
    if (result === 'conflict') {
      const overwrite = await requestConfirm({
        title: `Overwrite existing "${name}"?`,
        body: 'A saved workspace with this name already exists. Replacing it will discard the previous layout.',
        confirmLabel: 'Overwrite',
        cancelLabel: 'Cancel',
        destructive: true,
      });
      if (!overwrite) return;
      result = appendSavedWorkspace(name, shown.snapshot, { overwrite: true });
    }
    if (result === 'failed') {
      pushToast(STORAGE_WRITE_FAILED_MESSAGE, { tone: 'error' });
      return;
    }
    setSave(null);
    pushToast(result === 'overwritten' ? `Updated workspace "${name}".` : `Saved workspace "${name}".`, { tone: 'success' });
  }, [save]);

  const openUpdateWorkspaceModal = useCallback(() => {
    if (nothingShown()) {
      pushToast(NOTHING_SHOWN_UPDATE_MESSAGE, { tone: 'warning' });
      return;
    }
    const items = readSavedWorkspaces();
    if (items.length === 0) {
      pushToast('No saved workspaces to update yet.', { tone: 'info' });
      return;
    }
    const title = activeTitle?.trim().toLowerCase();
    const named = title ? items.find((item) => item.name.trim().toLowerCase() === title) : undefined;
    setUpdate({ items, selectedId: (named ?? items[0]).id });
  }, [activeTitle]);

  const commitUpdateWorkspace = useCallback(() => {
    const chosen = update?.selectedId;
    setUpdate(null);
    if (!chosen) return;
    const shown = shownSnapshot(useAppStore.getState(), null);
    if ('refused' in shown) {
      if (shown.refused === 'home-only') pushToast(HOME_ONLY_MESSAGE, { tone: 'info' });
      return;
    }
    if (!updateSavedWorkspace(chosen, { snapshot: shown.snapshot })) pushToast(STORAGE_WRITE_FAILED_MESSAGE, { tone: 'error' });
    else pushToast('Workspace layout updated.', { tone: 'success' });
  }, [update]);

  const dialogs = (
    <>
      {save && (
        <SaveWorkspaceDialog
          name={save.name}
          onNameChange={(name) => setSave({ ...save, name })}
          onSave={() => void commitSaveWorkspace()}
          onClose={() => setSave(null)}
        />
      )}
      {update && (
        <UpdateWorkspaceDialog
          items={update.items}
          selectedId={update.selectedId}
          onSelect={(id) => setUpdate({ ...update, selectedId: id })}
          onUpdate={commitUpdateWorkspace}
          onClose={() => setUpdate(null)}
        />
      )}
    </>
  );
  return { openSaveWorkspaceModal, openUpdateWorkspaceModal, dialogs };
}

import { useEffect } from 'react';
import { useAppStore } from '../../store/useAppStore';
import { registerEditorOpener } from '../sftp/editorOpener';

/** Lets the file browser open remote files in the editor while the window's content is up. */
export function useEditorOpening(): void {
  useEffect(() => {
    registerEditorOpener((request) => {
      useAppStore.getState().openEditorTab(request);
    });
    return () => registerEditorOpener(null);
  }, []);
}

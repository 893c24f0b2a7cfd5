import { useEffect } from 'react';
import { useAppStore } from '../../store/useAppStore';
import { registerEditorOpener } from '../sftp/editorOpener';
import { preloadEditorWithFileBrowser } from './editorPreload';

/**
 * Lets the file browser open remote files in the editor while the window's content is up, and
 * has the editor's code loaded by the time a shown file browser opens one.
 */
export function useEditorOpening(): void {
  useEffect(() => {
    registerEditorOpener((request) => {
      useAppStore.getState().openEditorTab(request);
    });
    return () => registerEditorOpener(null);
  }, []);
  useEffect(() => preloadEditorWithFileBrowser(), []);
}

import { useEffect } from 'react';
import { registerEditorOpener } from '../sftp';
import { preloadEditorWithFileBrowser } from './editorPreload';
import { openEditorTab } from './editorCommands';

/**
 * Lets the file browser open remote files in the editor while the window's content is up, and
 * has the editor's code loaded by the time a shown file browser opens one.
 */
export function useEditorOpening(): void {
  useEffect(() => {
    registerEditorOpener((request) => {
      openEditorTab(request);
    });
    return () => registerEditorOpener(null);
  }, []);
  useEffect(() => preloadEditorWithFileBrowser(), []);
}

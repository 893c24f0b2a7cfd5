// What the composer's "+" menu adds to the next message: context entries and images.
import { useCallback, useState, type Dispatch, type SetStateAction } from 'react';
import { errorText } from '../../../lib/errorText';
import type { ImageAttachment } from '../../../types/aiConversation';
import { readActiveEditorContext, readDirectoryContext, readPathContext, type ManualContextEntry } from './panelContext';
import { imageAttachment } from './panelImages';

interface PickerDeps {
  setManualContexts: Dispatch<SetStateAction<ManualContextEntry[]>>;
  setAttachments: Dispatch<SetStateAction<ImageAttachment[]>>;
  setError: (error: string | null) => void;
}

/** Each adder resolves whether it added something; a failure shows on the error line. */
export function useContextPicker({ setManualContexts, setAttachments, setError }: PickerDeps) {
  const [contextPickerOpen, setContextPickerOpen] = useState(false);
  const [contextBusy, setContextBusy] = useState(false);
  const [customContextPath, setCustomContextPath] = useState('');

  /** Adds an entry unless one of its label is there. */
  const addContext = useCallback(
    async (read: () => Promise<ManualContextEntry>) => {
      setContextBusy(true);
      try {
        const entry = await read();
        setManualContexts((list) => (list.some((other) => other.label === entry.label) ? list : [...list, entry]));
        setError(null);
        return true;
      } catch (failure) {
        setError(errorText(failure));
        return false;
      } finally {
        setContextBusy(false);
      }
    },
    [setManualContexts, setError],
  );

  const addCurrentDirectory = useCallback(() => addContext(readDirectoryContext), [addContext]);
  const addActiveEditorFile = useCallback(() => addContext(readActiveEditorContext), [addContext]);

  const addCustomPath = useCallback(async () => {
    const path = customContextPath.trim();
    if (!path) return false;
    const added = await addContext(() => readPathContext(path));
    if (added) setCustomContextPath('');
    return added;
  }, [addContext, customContextPath]);

  const attachImages = useCallback(
    async (files: readonly File[]) => {
      try {
        const images = await Promise.all(files.map((file) => imageAttachment(file)));
        setAttachments((list) => [...list, ...images]);
        if (images.length > 0) setError(null);
        return images.length > 0;
      } catch (failure) {
        setError(errorText(failure));
        return false;
      }
    },
    [setAttachments, setError],
  );

  return {
    contextPickerOpen,
    setContextPickerOpen,
    contextBusy,
    customContextPath,
    setCustomContextPath,
    addContext,
    addCurrentDirectory,
    addActiveEditorFile,
    addCustomPath,
    attachImages,
  };
}

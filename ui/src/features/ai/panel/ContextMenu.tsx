import { useEffect, useRef, useState } from 'react';
import { CONFIRMATION_MS, CONFIRMATION_TEXT, canLoadPath, type ContextMenuItem } from './contextMenuRules';
import { useDismiss } from './useDismiss';
import type { useContextPicker } from './useContextPicker';

type ContextPicker = ReturnType<typeof useContextPicker>;

/** The composer's "+": images and context entries for the next message. */
export function ContextMenu({ picker }: { picker: ContextPicker }) {
  const { contextPickerOpen: open, setContextPickerOpen: setOpen, contextBusy: busy, customContextPath: path } = picker;
  const box = useDismiss(open, () => setOpen(false));
  const chooser = useRef<HTMLInputElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [confirmed, setConfirmed] = useState<ContextMenuItem | null>(null);
  useEffect(() => () => clearTimeout(timer.current), []);

  // A success shows its confirmation for a moment, then the menu closes.
  const run = async (item: ContextMenuItem, add: () => Promise<boolean>) => {
    if (!(await add())) return;
    clearTimeout(timer.current);
    setConfirmed(item);
    timer.current = setTimeout(() => {
      setConfirmed(null);
      setOpen(false);
    }, CONFIRMATION_MS);
  };
  const label = (item: ContextMenuItem, text: string) => (confirmed === item ? `✓ ${CONFIRMATION_TEXT[item]}` : text);

  return (
    <div className="ai-context" ref={box}>
      <button type="button" className="ai-context__button" onClick={() => setOpen(!open)} aria-haspopup="menu" aria-expanded={open} title="Add context">
        +
      </button>
      {open && (
        <div className="ai-context__menu" role="menu" aria-label="Add context">
          <div className="ai-context__title">Add context</div>
          <button type="button" role="menuitem" disabled={busy} onClick={() => chooser.current?.click()}>
            {label('image', 'Attach image')}
          </button>
          <button type="button" role="menuitem" disabled={busy} onClick={() => void run('directory', picker.addCurrentDirectory)}>
            {label('directory', 'Current directory')}
          </button>
          <button type="button" role="menuitem" disabled={busy} onClick={() => void run('file', picker.addActiveEditorFile)}>
            {label('file', 'Active file in editor')}
          </button>
          <div className="ai-context__path">
            <input type="text" value={path} placeholder="/path/to/file or directory" aria-label="Context path" onChange={(event) => picker.setCustomContextPath(event.target.value)} />
            <button type="button" disabled={!canLoadPath(path, busy)} onClick={() => void run('path', picker.addCustomPath)}>
              {confirmed === 'path' ? CONFIRMATION_TEXT.path : 'Load'}
            </button>
          </div>
          <input
            ref={chooser}
            type="file"
            multiple
            accept="image/*"
            hidden
            onChange={(event) => {
              const files = [...(event.target.files ?? [])];
              // Cleared so that choosing the same file again is a change too.
              event.target.value = '';
              if (files.length > 0) void run('image', () => picker.attachImages(files));
            }}
          />
        </div>
      )}
    </div>
  );
}

import { useRef, useState, type KeyboardEvent } from 'react';
import { useAppStore } from '../../store/useAppStore';

interface PaneTitleEditorProps {
  paneId: string;
  title: string;
  userTitle: string | null | undefined;
  username?: string;
  hostname?: string;
}

/** The pane's title; a double click or Enter turns it into a field that renames the pane. */
export function PaneTitleEditor({ paneId, title, userTitle, username, hostname }: PaneTitleEditorProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const setPane = useAppStore((s) => s.setPane);
  const cancelled = useRef(false);
  const open = () => {
    cancelled.current = false;
    setDraft(userTitle?.trim() || title);
  };

  if (draft !== null) {
    const commit = () => {
      if (cancelled.current) return;
      setPane(paneId, { sessionTitle: draft.trim() || null });
      setDraft(null);
    };
    const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
      if (event.key === 'Enter') event.currentTarget.blur();
      if (event.key === 'Escape') {
        cancelled.current = true;
        setDraft(null);
      }
    };
    return (
      <input
        className="pane-chrome__title-input"
        aria-label="Session name"
        autoFocus
        value={draft}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={commit}
        onKeyDown={onKey}
        onMouseDown={(event) => event.stopPropagation()}
        onClick={(event) => event.stopPropagation()}
      />
    );
  }
  const where = username && hostname ? ` · ${username}@${hostname}` : '';
  return (
    <span
      className="pane-chrome__title pane-chrome__title--editable"
      role="button"
      tabIndex={0}
      title={`${title}${where} — double-click to rename`}
      aria-label={`Session: ${title} — double-click or press Enter to rename`}
      onDoubleClick={open}
      onKeyDown={(event) => {
        if (event.key === 'Enter') open();
      }}
    >
      {title}
    </span>
  );
}

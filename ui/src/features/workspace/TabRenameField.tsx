import { useRef, useState } from 'react';

/** An inline rename: Enter or leaving commits, Escape cancels. */
export function RenameField({ label, initial, onCommit, onDone }: { label: string; initial: string; onCommit: (text: string) => void; onDone: () => void }) {
  const [draft, setDraft] = useState(initial);
  const cancelled = useRef(false);
  return (
    <input
      className="workspace-tab__title-input"
      aria-label={label}
      autoFocus
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={() => {
        if (!cancelled.current) onCommit(draft);
        onDone();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
        if (e.key === 'Escape') {
          cancelled.current = true;
          onDone();
        }
      }}
    />
  );
}

// The sign of a context chip, drawn rather than an emoji: a machine without an emoji font shows
// nothing for those.
export function ContextSign({ folder }: { folder: boolean }) {
  return (
    <svg className="ai-chip__sign" viewBox="0 0 16 16" width="12" height="12" aria-hidden="true" data-sign={folder ? 'folder' : 'file'}>
      <path
        d={folder ? 'M1.5 3v10.5h13v-8.5h-7l-1.5-2z' : 'M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3'}
        fill="currentColor"
        fillOpacity="0.18"
        stroke="currentColor"
        strokeWidth="1"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export type CursorPreviewType = 'block' | 'underline' | 'bar';

/** The word "typing" followed by a cursor of the given shape, as the settings show a cursor choice. */
export function renderCursorPreview(type: CursorPreviewType) {
  return (
    <span className="settings-v2__cursor-preview">
      typing<span className={`settings-v2__cursor settings-v2__cursor--${type}`} />
    </span>
  );
}

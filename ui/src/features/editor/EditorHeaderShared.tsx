import { directoryParts, editorFileKind, type EditorFileKind } from './editorPaths';

const KIND_LABEL: Record<EditorFileKind, string> = {
  env: 'ENV', docker: 'DKR', json: '{}', ts: 'TS', tsx: 'TSX', js: 'JS', jsx: 'JSX', yaml: 'YML', md: 'MD',
  shell: '$_', sql: 'SQL', log: 'LOG', text: 'TXT', config: 'CFG', html: '<>', css: '#', image: 'IMG', doc: 'DOC', file: '',
};

/** A small glyph for the file's kind. */
export function EditorFileIcon({ path }: { path: string }) {
  const kind = editorFileKind(path);
  return (
    <span className={`editor-file-icon editor-file-icon--${kind}`} aria-hidden="true">
      {kind === 'file' ? (
        <svg viewBox="0 0 16 16" width="12" height="12" fill="none" stroke="currentColor" strokeWidth="1.3">
          <path d="M4 1.5h5l3 3v10H4z" />
          <path d="M9 1.5v3h3" />
        </svg>
      ) : (
        KIND_LABEL[kind]
      )}
    </span>
  );
}

/** The folder of a file: its parent folders muted, then its own folder's name. */
export function renderDirectoryPath(path: string) {
  const { prefix, name } = directoryParts(path);
  return (
    <span className="editor-panel__dir" title={path}>
      {prefix && <span className="editor-panel__dir-prefix">{prefix}</span>}
      <span className="editor-panel__dir-name">{name}</span>
    </span>
  );
}

export function SaveIcon() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="1.4" aria-hidden="true">
      <path d="M2.5 2.5h9l2 2v9h-11z" />
      <path d="M5 2.5v3.5h5V2.5M5 13.5V9.5h6v4" />
    </svg>
  );
}

export function CloseIcon() {
  return (
    <svg viewBox="0 0 16 16" width="10" height="10" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
      <path d="M4 4l8 8M12 4l-8 8" />
    </svg>
  );
}

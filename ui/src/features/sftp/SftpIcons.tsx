import type { FileKind } from './fileKind';

// The glyph written on the common file outline, one per kind.
const GLYPH: Record<FileKind, string> = {
  env: 'ENV',
  docker: 'DK',
  json: '{}',
  shell: '$',
  md: 'MD',
  config: '⚙',
  ts: 'TS',
  tsx: 'TX',
  js: 'JS',
  jsx: 'JX',
  yaml: 'YML',
  sql: 'SQL',
  log: 'LOG',
  text: 'TXT',
  html: '<>',
  css: '#',
  image: '▣',
  doc: 'DOC',
  file: '',
};

export function FileIcon({ kind }: { kind: FileKind }) {
  const glyph = GLYPH[kind];
  return (
    <svg className={`sftp-icon sftp-icon--file sftp-icon--${kind}`} viewBox="0 0 16 16" aria-hidden="true">
      <path d="M3.5 1.5h6l3 3v10h-9z" fill="none" stroke="currentColor" strokeWidth="1" strokeLinejoin="round" />
      <path d="M9.5 1.5v3h3" fill="none" stroke="currentColor" strokeWidth="1" strokeLinejoin="round" />
      {glyph && (
        <text x="8" y="12" textAnchor="middle" fontSize={glyph.length > 2 ? 3.6 : 4.6} fontWeight="700" fill="currentColor">
          {glyph}
        </text>
      )}
    </svg>
  );
}

export function FolderIcon({ open }: { open?: boolean }) {
  return (
    <svg className="sftp-icon sftp-icon--folder" viewBox="0 0 16 16" aria-hidden="true">
      <path
        d={open ? 'M1.5 4.5v8h11l2-5.5h-11l-2 5.5M1.5 4.5v-2h4l1.5 1.5h5.5v3' : 'M1.5 3v10.5h13v-8.5h-7l-1.5-2z'}
        fill="currentColor"
        fillOpacity="0.18"
        stroke="currentColor"
        strokeWidth="1"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function Chevron({ open }: { open: boolean }) {
  return (
    <svg className={`sftp-chevron${open ? ' is-open' : ''}`} viewBox="0 0 16 16" aria-hidden="true">
      <path d="M6 4l4 4-4 4" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function ToolbarIcon({ name }: { name: 'back' | 'refresh' | 'new-folder' }) {
  const paths = {
    back: <path d="M10 3.5L5.5 8l4.5 4.5" />,
    refresh: (
      <>
        <path d="M13 8a5 5 0 1 1-1.6-3.7" />
        <path d="M13 2.5v3h-3" />
      </>
    ),
    'new-folder': (
      <>
        <path d="M1.5 3v10.5h13v-8.5h-7l-1.5-2z" />
        <path d="M8 7.5v4M6 9.5h4" />
      </>
    ),
  };
  return (
    <svg className="sftp-toolbar-icon" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round">
      {paths[name]}
    </svg>
  );
}

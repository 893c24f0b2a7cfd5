export type WorkerKind = 'json' | 'css' | 'html' | 'typescript' | 'editor';

/** The worker for one of Monaco's worker labels; the generic editor worker for any other. */
export function workerKindForLabel(label: string): WorkerKind {
  switch (label) {
    case 'json':
      return 'json';
    case 'css':
    case 'scss':
    case 'less':
      return 'css';
    case 'html':
    case 'handlebars':
    case 'razor':
      return 'html';
    case 'typescript':
    case 'javascript':
      return 'typescript';
    default:
      return 'editor';
  }
}

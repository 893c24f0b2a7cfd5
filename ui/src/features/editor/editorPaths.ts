// Pure rules of file names in the editor: titles, folders, icons, languages and model addresses.

/** The last non-empty segment of a path, else the whole path. */
export function basename(path: string): string {
  return path.split('/').filter((part) => part !== '').pop() ?? path;
}

/** The folder of a file as a muted prefix and its last folder name; the root is "/". */
export function directoryParts(path: string): { prefix: string; name: string } {
  const folders = path.split('/').filter((part) => part !== '').slice(0, -1);
  if (folders.length === 0) return { prefix: '', name: '/' };
  const name = folders.pop() as string;
  return { prefix: `/${folders.map((f) => `${f}/`).join('')}`, name };
}

export type EditorFileKind =
  | 'env' | 'docker' | 'json' | 'ts' | 'tsx' | 'js' | 'jsx' | 'yaml' | 'md' | 'shell' | 'sql' | 'log' | 'text'
  | 'config' | 'html' | 'css' | 'image' | 'doc' | 'file';

const KIND_BY_EXTENSION: Record<string, EditorFileKind> = {
  ts: 'ts', tsx: 'tsx', js: 'js', jsx: 'jsx', json: 'json', yml: 'yaml', yaml: 'yaml', md: 'md',
  sh: 'shell', zsh: 'shell', bash: 'shell', sql: 'sql', log: 'log', txt: 'text',
  conf: 'config', ini: 'config', toml: 'config', xml: 'config', html: 'html', css: 'css', scss: 'css',
  png: 'image', jpg: 'image', jpeg: 'image', gif: 'image', webp: 'image', svg: 'image',
  pdf: 'doc', doc: 'doc', docx: 'doc', pages: 'doc',
};

/** The icon kind of a file: a few special names, then the extension. */
export function editorFileKind(path: string): EditorFileKind {
  const name = basename(path).toLowerCase();
  if (name === '.env' || name.endsWith('.env')) return 'env';
  if (name === 'dockerfile' || name.startsWith('dockerfile.')) return 'docker';
  if (name === 'package.json' || name === 'package-lock.json') return 'json';
  const dot = name.lastIndexOf('.');
  return (dot > 0 && KIND_BY_EXTENSION[name.slice(dot + 1)]) || 'file';
}

const LANGUAGE_BY_ENDING: ReadonlyArray<readonly [string, string]> = [
  ['.tsx', 'typescriptreact'],
  ['.ts', 'typescript'],
  ['.jsx', 'javascriptreact'],
  ['.js', 'javascript'],
  ['.json', 'json'],
  ['.md', 'markdown'],
  ['.css', 'css'],
  ['.scss', 'css'],
  ['.html', 'html'],
  ['.yml', 'yaml'],
  ['.yaml', 'yaml'],
  ['.sh', 'shell'],
  ['.zsh', 'shell'],
  ['.bash', 'shell'],
  ['.sql', 'sql'],
];

/** The editor language of a file by its ending; "plaintext" for anything else. */
export function detectLanguageFromPath(path: string): string {
  const lower = path.toLowerCase();
  return LANGUAGE_BY_ENDING.find(([ending]) => lower.endsWith(ending))?.[1] ?? 'plaintext';
}

/** "file://" and the remote path, with a leading slash where the path lacks one. */
export function toEditorModelPath(path: string): string {
  return `file://${path.startsWith('/') ? '' : '/'}${path}`;
}

/**
 * The address of a file's model in one pane. The pane is the authority: two panes may show the
 * same path of two different hosts, and a shared model would carry one host's edits to the other.
 */
export function editorModelUri(paneId: string, path: string): string {
  return toEditorModelPath(path).replace('file://', `file://${encodeURIComponent(paneId)}`);
}

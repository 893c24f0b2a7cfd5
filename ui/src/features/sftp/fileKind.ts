export type FileKind =
  | 'env' | 'docker' | 'json' | 'shell' | 'md' | 'config' | 'ts' | 'tsx' | 'js' | 'jsx' | 'yaml'
  | 'sql' | 'log' | 'text' | 'html' | 'css' | 'image' | 'doc' | 'file';

const BY_NAME: Record<string, FileKind> = {
  'package.json': 'json',
  'package-lock.json': 'json',
  makefile: 'shell',
  rakefile: 'shell',
  gemfile: 'shell',
  procfile: 'shell',
  readme: 'md',
  changelog: 'md',
  license: 'md',
  contributing: 'md',
};

const BY_EXTENSION: Record<string, FileKind> = {
  ...Object.fromEntries(
    ['gitignore', 'gitattributes', 'gitmodules', 'eslintrc', 'prettierrc', 'babelrc', 'nvmrc', 'npmrc', 'editorconfig', 'eslintignore', 'prettierignore', 'dockerignore', 'conf', 'ini', 'toml', 'xml'].map(
      (ext) => [ext, 'config' as FileKind],
    ),
  ),
  ts: 'ts',
  tsx: 'tsx',
  js: 'js',
  jsx: 'jsx',
  json: 'json',
  yml: 'yaml',
  yaml: 'yaml',
  md: 'md',
  sh: 'shell',
  zsh: 'shell',
  bash: 'shell',
  sql: 'sql',
  log: 'log',
  txt: 'text',
  html: 'html',
  css: 'css',
  scss: 'css',
  ...Object.fromEntries(['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'].map((ext) => [ext, 'image' as FileKind])),
  ...Object.fromEntries(['pdf', 'doc', 'docx', 'pages'].map((ext) => [ext, 'doc' as FileKind])),
};

/** The kind of file a name stands for, which picks its icon. */
export function fileKind(fileName: string): FileKind {
  const name = fileName.toLowerCase();
  if (name === '.env' || name.endsWith('.env')) return 'env';
  if (name === 'dockerfile' || name.startsWith('dockerfile.')) return 'docker';
  const byName = BY_NAME[name];
  if (byName) return byName;
  const dot = name.lastIndexOf('.');
  return (dot >= 0 && BY_EXTENSION[name.slice(dot + 1)]) || 'file';
}

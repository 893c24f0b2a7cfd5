import { describe, expect, it } from 'vitest';
import { basename, detectLanguageFromPath, directoryParts, editorFileKind, editorModelUri, toEditorModelPath } from './editorPaths';

describe('detectLanguageFromPath', () => {
  it.each([
    ['/src/App.TSX', 'typescriptreact'],
    ['/src/main.ts', 'typescript'],
    ['/src/view.jsx', 'javascriptreact'],
    ['/srv/app.js', 'javascript'],
    ['/etc/conf.json', 'json'],
    ['/README.md', 'markdown'],
    ['/a.css', 'css'],
    ['/a.scss', 'css'],
    ['/index.html', 'html'],
    ['/ci.yml', 'yaml'],
    ['/ci.yaml', 'yaml'],
    ['/run.sh', 'shell'],
    ['/.zsh', 'shell'],
    ['/x.bash', 'shell'],
    ['/db.sql', 'sql'],
    ['/Makefile', 'plaintext'],
    ['/notes.txt', 'plaintext'],
    ['/d.ts.bak', 'plaintext'],
  ])('%s is %s', (path, language) => {
    expect(detectLanguageFromPath(path)).toBe(language);
  });
});

describe('model addresses', () => {
  it.each([
    ['/etc/hosts', 'file:///etc/hosts'],
    ['srv/app.js', 'file:///srv/app.js'],
    ['/', 'file:///'],
  ])('%s has the model path %s', (path, uri) => {
    expect(toEditorModelPath(path)).toBe(uri);
  });

  it('one path in two panes gives two models, one pane gives one', () => {
    expect(editorModelUri('pane-1', '/etc/hosts')).toBe('file://pane-1/etc/hosts');
    expect(editorModelUri('pane-1', 'etc/hosts')).toBe(editorModelUri('pane-1', '/etc/hosts'));
    expect(editorModelUri('pane-2', '/etc/hosts')).not.toBe(editorModelUri('pane-1', '/etc/hosts'));
  });
});

describe('header pieces', () => {
  it.each([
    ['/var/www/index.html', 'index.html', { prefix: '/var/', name: 'www' }],
    ['/a.txt', 'a.txt', { prefix: '', name: '/' }],
    ['/srv/', 'srv', { prefix: '', name: '/' }],
    ['/etc/nginx/sites/default', 'default', { prefix: '/etc/nginx/', name: 'sites' }],
  ])('%s', (path, name, folder) => {
    expect(basename(path)).toBe(name);
    expect(directoryParts(path)).toEqual(folder);
  });

  it.each([
    ['/app/.env', 'env'],
    ['/app/prod.env', 'env'],
    ['/Dockerfile', 'docker'],
    ['/dockerfile.dev', 'docker'],
    ['/package-lock.json', 'json'],
    ['/a.tsx', 'tsx'],
    ['/a.YAML', 'yaml'],
    ['/x.toml', 'config'],
    ['/p.webp', 'image'],
    ['/r.pages', 'doc'],
    ['/Makefile', 'file'],
    ['/.bashrc', 'file'],
    ['/README', 'file'],
  ])('%s has the %s icon', (path, kind) => {
    expect(editorFileKind(path)).toBe(kind);
  });
});

// Text helpers of the assistant's context blocks, titles and listings.

const TITLE_LIMIT = 60;
const REMOTE_FILE_LIMIT = 102400;
const LOCAL_TEXT_LIMIT = 512000;
const TEXT_FILE_NAME = /\.(?:md|txt|json|js|ts|tsx|jsx|css|html|xml|yml|yaml|sh|env|log|py|swift)$/i;

export function parseDataUrl(url: string): { mimeType: string; base64: string } | null {
  const match = /^data:([^;,]+);base64,(.*)$/s.exec(url);
  return match ? { mimeType: match[1], base64: match[2] } : null;
}

/** A random element other than the previous one, when the list allows it. */
export function pickNextRandom(items: readonly string[], previous?: string, random: () => number = Math.random): string {
  if (items.length <= 1) return items[0] ?? '';
  const others = items.filter((item) => item !== previous);
  const pool = others.length ? others : items;
  return pool[Math.floor(random() * pool.length)];
}

export function normalizeTitle(title: string): string {
  return title.replace(/[\r\n]+/g, ' ').replace(/[.,:;!?]+$/, '').trim().slice(0, TITLE_LIMIT);
}

/** Absolute paths named in a text, one per line at most, each once in order of appearance. */
export function extractReferencedPaths(text: string): string[] {
  const found: string[] = [];
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    const reference = line.startsWith('File reference:') ? line.slice('File reference:'.length).trim() : null;
    const path = reference?.startsWith('/') ? reference : line.startsWith('/') && !/\s/.test(line) ? line : null;
    if (path && !found.includes(path)) found.push(path);
  }
  return found;
}

export function buildFileContextBlock(path: string, content: string): string {
  return [`<file path=${JSON.stringify(path)}>`, content, '</file>'].join('\n');
}

export function buildDirectoryContextBlock(path: string, entries: ReadonlyArray<{ name: string; isDir: boolean }>): string {
  return [`<directory path=${JSON.stringify(path)}>`, ...entries.map((entry) => `${entry.isDir ? 'dir' : 'file'} ${entry.name}`), '</directory>'].join('\n');
}

export function isProbablyTextFile(name: string, mimeType: string): boolean {
  return mimeType.startsWith('text/') || TEXT_FILE_NAME.test(name);
}

/** A local file attached to a message: its text when it is a text file of at most 512000 bytes, else a note of what it is. */
export async function buildLocalFileContextEntry(file: File, id: string): Promise<{ id: string; label: string; content: string }> {
  const content =
    isProbablyTextFile(file.name, file.type) && file.size <= LOCAL_TEXT_LIMIT
      ? await file.text()
      : ['[local file attached]', `name: ${file.name}`, `type: ${file.type || 'unknown'}`, `size: ${file.size} bytes`].join('\n');
  return { id, label: file.name, content: buildFileContextBlock(file.name, content) };
}

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('Failed reading image'));
    reader.readAsDataURL(file);
  });
}

export function dirnamePosix(path: string): string {
  const trimmed = path.length > 1 ? path.replace(/\/+$/, '') : path;
  const slash = trimmed.lastIndexOf('/');
  return slash <= 0 ? '/' : trimmed.slice(0, slash);
}

export interface ListingEntry {
  name: string;
  type: 'dir' | 'link' | 'file';
  size?: number;
  rights?: { user?: string; group?: string; other?: string };
}

export function formatDirectoryListing(folder: string, entries: readonly ListingEntry[]): string {
  const rows = entries.map((entry) => {
    const rights = `${entry.rights?.user ?? '---'}${entry.rights?.group ?? '---'}${entry.rights?.other ?? '---'}`;
    return [entry.type, entry.size === undefined ? '-' : String(entry.size), rights, entry.name].join('\t');
  });
  return [`Listing for ${folder}:`, ...rows].join('\n');
}

export function trimRemoteFileContent(content: string, limit = REMOTE_FILE_LIMIT): string {
  if (content.length <= limit) return content;
  return `${content.slice(0, limit)}\n\n[File truncated - showing first ${limit} chars of ${content.length}]`;
}

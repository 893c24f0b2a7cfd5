import type { DroppedFile } from './sftpTransport';

/** The files of a drop: from its items, else from its file list; each file once. */
export function collectDroppedFiles(itemFiles: readonly DroppedFile[], listFiles: readonly DroppedFile[]): DroppedFile[] {
  const source = itemFiles.length > 0 ? itemFiles : listFiles;
  const seen = new Set<string>();
  const files: DroppedFile[] = [];
  for (const file of source) {
    const key = file.path || `${file.name}:${file.size}:${file.lastModified}`;
    if (seen.has(key)) continue;
    seen.add(key);
    files.push(file);
  }
  return files;
}

function asDropped(file: File): DroppedFile {
  const path = (file as File & { path?: unknown }).path;
  return { name: file.name, size: file.size, lastModified: file.lastModified, ...(typeof path === 'string' && path ? { path } : {}) };
}

/** The files of a page drop event. */
export function filesOfDataTransfer(data: DataTransfer): DroppedFile[] {
  const fromItems = [...(data.items ?? [])]
    .filter((item) => item.kind === 'file')
    .map((item) => item.getAsFile())
    .filter((file): file is File => file !== null)
    .map(asDropped);
  return collectDroppedFiles(fromItems, [...(data.files ?? [])].map(asDropped));
}

export const NO_DROPPED_FILES = 'Local drop did not expose valid files.';

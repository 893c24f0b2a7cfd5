import { isNativeShell, listenBridge } from '../../lib/ipc';
import type { DroppedFile } from './sftpTransport';

// The page's File objects carry no local path, and WebKitGTK gives a desktop drag to the page as
// text/uri-list without File objects at all; the window reports the drag's local paths as
// "window:fileDrop" when its data reaches the view, before the page sees the drop. Every drag
// with a uri-list sends one (with no paths when it holds no local files), so what is held
// always belongs to the latest drag.
const NOTICE_WAIT_MS = 1000;

let heldPaths: string[] = [];
let waiters: Array<() => void> = [];
let stop: (() => void) | null = null;

/** Starts taking the window's drop notices; the first panel calls it, later calls do nothing. */
export function watchDesktopDrops(): void {
  if (stop || !isNativeShell()) return;
  stop = listenBridge<{ paths?: unknown }>('window:fileDrop', (payload) => {
    heldPaths = Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === 'string') : [];
    const woken = waiters;
    waiters = [];
    for (const wake of woken) wake();
  });
}

/** Whether a page drag is one of files from the desktop. */
export function isDesktopFileDrag(types: readonly string[]): boolean {
  return types.includes('Files') || types.includes('text/uri-list');
}

function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** Gives each dropped file the path of the same name from the window's notice (used once each). */
export function matchDroppedPaths(files: readonly DroppedFile[], paths: readonly string[]): DroppedFile[] {
  const unused = [...paths];
  return files.map((file) => {
    if (file.path) return file;
    const index = unused.findIndex((path) => baseName(path) === file.name);
    if (index < 0) return file;
    const [path] = unused.splice(index, 1);
    return { ...file, path };
  });
}

/**
 * The dropped files with their local paths; when the page got no File objects, the files the
 * window reported. The notice of this drag is used up by it.
 */
export async function withDesktopPaths(files: readonly DroppedFile[]): Promise<DroppedFile[]> {
  if (heldPaths.length === 0 && stop) {
    await new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, NOTICE_WAIT_MS);
      waiters.push(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  }
  const paths = heldPaths;
  heldPaths = [];
  if (files.length === 0) return paths.map((path) => ({ name: baseName(path), size: 0, lastModified: 0, path }));
  return matchDroppedPaths(files, paths);
}

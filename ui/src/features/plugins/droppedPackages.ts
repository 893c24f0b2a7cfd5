import { isNativeShell, listenBridge } from '../../lib/ipc';
import type { PluginInstallResult } from '../../types/api';

/** One dropped or picked file: its bytes through the page, or its local path from the window. */
export type DroppedPackage = { fileName: string; file: File } | { fileName: string; path: string };

export interface PackageInstaller {
  install(filePath: string): Promise<PluginInstallResult>;
  installFromData(data: Uint8Array, fileName?: string): Promise<PluginInstallResult>;
}

// A drag from the desktop reaches the page as text/uri-list without File objects; the window
// reports the drag's local paths as "window:fileDrop" when its data reaches the view, before the
// page sees the drag. Each such drag sends one notice, so what is held belongs to the latest.
let heldPaths: string[] = [];
let stopWatching: (() => void) | null = null;

/** Starts taking the window's drop notices (once). */
export function watchDesktopDropPaths(): void {
  if (stopWatching || !isNativeShell()) return;
  stopWatching = listenBridge<{ paths?: unknown }>('window:fileDrop', (payload) => {
    heldPaths = Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === 'string') : [];
  });
}

/** Drags of the app's own tabs, panes and rows. */
export function isOwnDrag(types: readonly string[]): boolean {
  return types.some((type) => type.startsWith('application/x-vantrel-'));
}

/** Whether a drag carries files: the page's own File objects or a desktop uri-list. */
export function isFileDrag(types: readonly string[]): boolean {
  return types.includes('Files') || types.includes('text/uri-list');
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The files of a drop, in order: the page's File objects, else the paths the window reported. */
export function droppedPackages(dataTransfer: DataTransfer | null): DroppedPackage[] {
  const files = Array.from(dataTransfer?.files ?? []);
  if (files.length > 0) return files.map((file) => ({ fileName: file.name, file }));
  if (!dataTransfer || !Array.from(dataTransfer.types).includes('text/uri-list')) return [];
  return heldPaths.map((path) => ({ fileName: baseName(path), path }));
}

/** Installs one package through the store. */
export async function installPackage(pkg: DroppedPackage, installer: PackageInstaller): Promise<PluginInstallResult> {
  if ('path' in pkg) return installer.install(pkg.path);
  return installer.installFromData(new Uint8Array(await pkg.file.arrayBuffer()), pkg.fileName);
}

// A drop that the Plugins tab handled; the window's own drop handler leaves it alone.
const claimedDrops = new WeakSet<Event>();

export function claimDrop(event: Event): void {
  claimedDrops.add(event);
}

export function isClaimedDrop(event: Event): boolean {
  return claimedDrops.has(event);
}

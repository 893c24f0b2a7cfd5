/**
 * The path a user pasted, as the installer takes it: trimmed, one surrounding quote removed at
 * each end, and a file URL turned into its decoded path (only the prefix removed when it does
 * not decode).
 */
export function normalizeInstallPath(text: string): string {
  let path = text.trim();
  if (path.startsWith('"') || path.startsWith("'")) path = path.slice(1);
  if (path.endsWith('"') || path.endsWith("'")) path = path.slice(0, -1);
  if (path.startsWith('file://')) {
    const rest = path.slice('file://'.length);
    try {
      path = decodeURIComponent(rest);
    } catch {
      path = rest;
    }
  }
  return path;
}

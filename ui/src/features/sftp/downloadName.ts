/**
 * The local file name of a download: what follows the listed name's last "/", so that a name
 * sent by the server never reaches outside the Downloads folder. Null when that leaves no
 * usable name ("", "." or "..").
 */
export function localDownloadName(listedName: string): string | null {
  const name = listedName.slice(listedName.lastIndexOf('/') + 1);
  if (name === '' || name === '.' || name === '..' || name.includes('\0')) return null;
  return name;
}

export const UNUSABLE_DOWNLOAD_NAME = 'This name cannot be used as a local file name.';

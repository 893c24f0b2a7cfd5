// What a drop on the composer brings: a remote file's reference from the file browser, or files
// from the desktop (images become attachments, other files context entries).
import { randomId } from '../../../lib/randomId';
import type { ImageAttachment } from '../../../types/aiConversation';
import { withDesktopPaths } from '../../sftp';
import { buildLocalFileContextEntry } from '../textRules';
import { imageAttachment, isImageFile } from './panelImages';
import type { ManualContextEntry } from './panelContext';

export interface DroppedReference {
  remotePath: string;
  hostId: string | null;
}

/** The file browser's drag data; anything else (invalid JSON included) is no reference. */
export function parseDroppedReference(data: string): DroppedReference | null {
  try {
    const parsed = JSON.parse(data) as { kind?: unknown; remotePath?: unknown; hostId?: unknown } | null;
    if (parsed?.kind !== 'sftp-file-reference' || typeof parsed.remotePath !== 'string' || !parsed.remotePath) return null;
    return { remotePath: parsed.remotePath, hostId: typeof parsed.hostId === 'string' ? parsed.hostId : null };
  } catch {
    return null;
  }
}

const IMAGE_TYPES: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp' };

export function imageTypeOf(name: string): string | undefined {
  return IMAGE_TYPES[name.slice(name.lastIndexOf('.') + 1).toLowerCase()];
}

function decodeBase64(base64: string): Uint8Array<ArrayBuffer> {
  const raw = atob(base64);
  const bytes = new Uint8Array(new ArrayBuffer(raw.length));
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

/**
 * The page gets no File objects for a desktop drag here: the window reports the paths, and the
 * backend reads only those. A file it refuses (too large, gone) throws its message.
 */
export async function readDesktopFiles(): Promise<File[]> {
  const dropped = await withDesktopPaths([]);
  const files: File[] = [];
  for (const { name, path } of dropped) {
    if (!path) continue;
    const reply = await window.api.util.readDroppedFile(path);
    if (reply.error !== undefined || reply.base64 === undefined) throw new Error(reply.error ?? `Could not read ${name}`);
    files.push(new File([decodeBase64(reply.base64)], name, { type: imageTypeOf(name) ?? '' }));
  }
  return files;
}

export interface TakenFiles {
  attachments: ImageAttachment[];
  contexts: ManualContextEntry[];
}

export async function takeDroppedFiles(files: readonly File[]): Promise<TakenFiles> {
  const taken: TakenFiles = { attachments: [], contexts: [] };
  for (const file of files) {
    if (isImageFile(file)) {
      taken.attachments.push(await imageAttachment(file));
    } else {
      taken.contexts.push(await buildLocalFileContextEntry(file, randomId()));
    }
  }
  return taken;
}

// Images the user attaches to the next message: chosen, pasted or dropped.
import { base64ToBytes } from '../../../lib/base64';
import { randomId } from '../../../lib/randomId';
import type { ImageAttachment } from '../../../types/aiConversation';
import { readFileAsDataUrl } from '../textRules';

/** A clipboard image often comes without a name or type: it is named for the moment it came. */
export async function imageAttachment(file: File, now = Date.now()): Promise<ImageAttachment> {
  return { id: randomId(), name: file.name || `image-${now}.png`, mimeType: file.type || 'image/png', dataUrl: await readFileAsDataUrl(file) };
}

export const isImageFile = (file: File) => file.type.startsWith('image/');

/** The files a paste carries: its file items, or its file list when it has no items. */
export function pastedFiles(data: Pick<DataTransfer, 'items' | 'files'>): File[] {
  const fromItems = [...data.items].flatMap((item) => (item.kind === 'file' ? [item.getAsFile()] : [])).filter((file): file is File => file !== null);
  return fromItems.length > 0 ? fromItems : [...data.files];
}

/** The picture on the window's clipboard, unnamed as a pasted one is; none when it holds none. */
export async function readClipboardImage(): Promise<File | null> {
  const png = await window.api.clipboard.readImage();
  return png ? new File([new Uint8Array(base64ToBytes(png))], '', { type: 'image/png' }) : null;
}

export interface TakenPaste {
  images: File[];
  text: string;
}

/** A paste holding images is the panel's (its text is appended to the input); any other paste is left to the field. */
export function takePaste(files: readonly File[], text: string): TakenPaste | null {
  const images = files.filter(isImageFile);
  return images.length > 0 ? { images, text } : null;
}

// Draws the home backdrop and encodes it as a PNG away from the page's thread, where the
// encoding alone took some 45 ms.
import { drawBackdrop } from './liquidBackdrop';

export interface BackdropRequest {
  t: number;
  width: number;
  height: number;
}

const scope = self as unknown as { onmessage: ((event: MessageEvent<BackdropRequest>) => void) | null; postMessage(blob: Blob): void };

scope.onmessage = (event) => {
  const { t, width, height } = event.data;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  if (!context) return;
  drawBackdrop(context, t, width, height);
  void canvas.convertToBlob().then((blob) => scope.postMessage(blob));
};

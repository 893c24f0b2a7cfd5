/** Bytes converted per character-from-code call; keeps each call under the engine's argument limit. */
const CHUNK_SIZE = 0x8000;

/** Standard base64 (with padding) of the bytes. */
export function bytesToBase64(data: Uint8Array | ArrayBuffer): string {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  let binary = '';
  for (let start = 0; start < bytes.length; start += CHUNK_SIZE) {
    binary += String.fromCharCode(...bytes.subarray(start, start + CHUNK_SIZE));
  }
  return btoa(binary);
}

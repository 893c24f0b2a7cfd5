// The bridge's clipboard group where there is one, else the web clipboard; failures are ignored.

export function copyText(text: string): void {
  if (!text) return;
  const clipboard = window.api?.clipboard;
  const write = clipboard ? clipboard.writeText(text) : navigator.clipboard?.writeText(text);
  void Promise.resolve(write).catch(() => undefined);
}

export async function readClipboardText(): Promise<string> {
  try {
    const clipboard = window.api?.clipboard;
    return (clipboard ? await clipboard.readText() : await navigator.clipboard?.readText()) ?? '';
  } catch {
    return '';
  }
}

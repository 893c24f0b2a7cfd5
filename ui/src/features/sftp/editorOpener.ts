export interface EditorOpenRequest {
  hostId: string;
  editorPath: string;
}

type EditorOpener = (request: EditorOpenRequest) => void;

let opener: EditorOpener | null = null;

/** The editor registers how a remote file opens in it; the file browser's "Edit" calls it. */
export function registerEditorOpener(open: EditorOpener | null): void {
  opener = open;
}

export function canOpenInEditor(): boolean {
  return opener !== null;
}

/** Opens the remote file in the editor when one is registered; returns whether it was. */
export function openFileInEditor(request: EditorOpenRequest): boolean {
  if (!opener) return false;
  opener(request);
  return true;
}

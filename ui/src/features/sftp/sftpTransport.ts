/** One row of a folder listing; only "d" is a folder, every other type is handled as a file. */
export interface SftpListItem {
  name: string;
  type: 'd' | '-' | 'l' | 'b' | 'c' | 'p' | 's';
  size: number;
}

export interface SftpProgress {
  sessionId: string;
  transferId: string;
  name: string;
  transferred: number;
  total: number;
  done?: boolean;
}

export interface SftpReply {
  ok?: boolean;
  error?: string;
}

/** A file dropped from the desktop, as the page sees it. */
export interface DroppedFile {
  name: string;
  size: number;
  lastModified: number;
  /** The file's local path, where the window told it. */
  path?: string;
}

/**
 * What the file browser runs against: the pane's own session over the backend commands, or a
 * collaboration relay to another user's session. `id` filters progress and names the session
 * in plugin events; `local` is true only for the user's own session.
 */
export interface SftpTransport {
  id: string;
  local: boolean;
  list(remotePath: string): Promise<{ files?: SftpListItem[]; error?: string }>;
  mkdir(remotePath: string): Promise<SftpReply>;
  createFile(remotePath: string): Promise<SftpReply>;
  move(sourcePath: string, destinationPath: string): Promise<SftpReply>;
  delete(remotePath: string, isDir: boolean): Promise<SftpReply>;
  download(remotePath: string, name: string, transferId: string): Promise<SftpReply>;
  uploadFiles(files: readonly DroppedFile[], targetDir: string, prefix: 'up'): Promise<SftpReply>;
  onProgress(callback: (progress: SftpProgress) => void): () => void;
}

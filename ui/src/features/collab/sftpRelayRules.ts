// The SFTP relay's rules as pure functions: request ids, how transfers are cut and paced, what
// a host accepts of a guest's request, and when a transfer arrived whole.

export const RPC_CHUNK = 300 * 1024;
export const UPLOAD_BURST = 100;
export const UPLOAD_PAUSE_MS = 1050;
export const RPC_TIMEOUT_MS = 30000;
export const DOWNLOAD_IDLE_MS = 120000;
// After its last piece, an upload waits this long for the host to write the file.
export const UPLOAD_REPLY_MS = 60000;
// 120 pieces of 307200 characters hold the 25 MiB a host writes at most.
export const MAX_UPLOAD_PIECES = 120;

export const RELAY_TEXTS = {
  notConnected: 'Not connected to the session',
  timedOut: 'Operation timed out',
  downloadTimedOut: 'Download timed out',
  connectionLost: 'Connection lost during upload',
  sessionEnded: 'Session ended',
  notShared: 'SFTP pane is not shared',
  outside: 'Outside the shared folder',
  readFailed: 'read failed',
  unsupported: 'Unsupported SFTP op: ',
  invalidArgs: 'Invalid arguments',
  tooLarge: 'Result too large for the relay',
  uploadIncomplete: 'Upload incomplete',
  downloadIncomplete: 'Download incomplete',
  tooManyUploads: 'Too many uploads at once',
  uploadsTooLarge: 'Uploads too large for the relay',
} as const;

/** Request ids "rpc-" + milliseconds in base 36 + "-" + a counter in base 36 from 1, per window. */
export function requestIdMaker(now: () => number = Date.now): () => string {
  let counter = 0;
  return () => {
    counter += 1;
    return `rpc-${now().toString(36)}-${counter.toString(36)}`;
  };
}

export function chunkCount(length: number): number {
  return Math.max(1, Math.ceil(length / RPC_CHUNK));
}

/** The pieces of a transfer's base64 text; an empty text is one empty piece. */
export function cutChunks(text: string): string[] {
  const total = chunkCount(text.length);
  return Array.from({ length: total }, (_, seq) => text.slice(seq * RPC_CHUNK, (seq + 1) * RPC_CHUNK));
}

/** Whether an upload pauses before the piece of this index (counted from 0). */
export function pausesBefore(index: number): boolean {
  return index > 0 && index % UPLOAD_BURST === 0;
}

/**
 * A path a host takes from a guest: absolute, without NUL, and already in its normal form (no
 * ".", "..", empty segments or trailing slash), so that what is checked is what is used.
 */
export function isNormalAbsolutePath(path: string): boolean {
  if (!path.startsWith('/') || path.includes('\0')) return false;
  if (path === '/') return true;
  return path
    .slice(1)
    .split('/')
    .every((segment) => segment !== '' && segment !== '.' && segment !== '..');
}

/** Whether a resolved path lies in a resolved root (the root itself included). */
export function insideRoot(root: string, resolved: string): boolean {
  if (root === '/') return resolved.startsWith('/');
  return resolved === root || resolved.startsWith(`${root}/`);
}

// The arguments of each operation, by name and kind; the paths among them are checked
// against the share's root.
type ArgKind = 'path' | 'text' | 'flag' | 'chunk' | 'piece';
const OPERATIONS: Record<string, Record<string, ArgKind>> = {
  list: { remotePath: 'path' },
  mkdir: { remotePath: 'path' },
  createFile: { remotePath: 'path' },
  move: { sourcePath: 'path', destinationPath: 'path' },
  delete: { remotePath: 'path', isDir: 'flag' },
  readFile: { remotePath: 'path' },
  writeFile: { remotePath: 'path', content: 'text' },
  download: { remotePath: 'path' },
  upload: { remotePath: 'path', chunk: 'chunk', seq: 'piece', total: 'piece' },
};

export type RelayOp = keyof typeof OPERATIONS;

export interface CheckedRequest {
  op: string;
  args: Record<string, string | number | boolean>;
  /** The paths to confine, in argument order. */
  paths: string[];
}

function fits(kind: ArgKind, value: unknown): boolean {
  switch (kind) {
    case 'path':
    case 'text':
      return typeof value === 'string';
    case 'flag':
      return typeof value === 'boolean';
    case 'chunk':
      return typeof value === 'string' && value.length <= RPC_CHUNK;
    case 'piece':
      return Number.isInteger(value);
  }
}

/** A guest's request with its arguments checked, or the error to answer. */
export function checkRequest(op: string, args: Record<string, unknown>): CheckedRequest | { error: string } {
  const shape = Object.hasOwn(OPERATIONS, op) ? OPERATIONS[op] : undefined;
  if (!shape) return { error: RELAY_TEXTS.unsupported + op };
  const checked: CheckedRequest['args'] = {};
  const paths: string[] = [];
  for (const [name, kind] of Object.entries(shape)) {
    const value = args[name];
    if (!fits(kind, value)) return { error: RELAY_TEXTS.invalidArgs };
    checked[name] = value as string | number | boolean;
    if (kind === 'path') paths.push(value as string);
  }
  if (op === 'upload') {
    const { seq, total } = checked as { seq: number; total: number };
    if (seq < 0 || seq >= total || total > MAX_UPLOAD_PIECES) return { error: RELAY_TEXTS.invalidArgs };
  }
  if (!paths.every(isNormalAbsolutePath)) return { error: RELAY_TEXTS.outside };
  return { op, args: checked, paths };
}

/** Operations that change or remove the entry at their (first) path: never the root itself. */
export function touchesEntry(op: string): boolean {
  return op === 'move' || op === 'delete';
}

/** Bytes that `base64` text decodes to. */
export function decodedLength(base64: string): number {
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  return (base64.length / 4) * 3 - padding;
}

/**
 * A download's text when every piece 0..total-1 arrived and it decodes to `size` bytes, else
 * null: a piece lost on the way never becomes a file with a gap.
 */
export function wholeDownload(pieces: ReadonlyMap<number, string>, total: number, size: unknown): string | null {
  if (!Number.isInteger(total) || total < 1 || pieces.size !== total) return null;
  const ordered: string[] = [];
  for (let seq = 0; seq < total; seq += 1) {
    const piece = pieces.get(seq);
    if (piece === undefined) return null;
    ordered.push(piece);
  }
  const text = ordered.join('');
  if (text.length % 4 !== 0 || typeof size !== 'number' || decodedLength(text) !== size) return null;
  return text;
}

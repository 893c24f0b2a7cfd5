// The host's side of the SFTP relay: a writing guest's request runs on the session of the
// shared SFTP pane, and only inside the folder that was shared. A path counts by where the
// host's server resolves it (links followed), so a link out of the share leads nowhere.
import type { CollabClientMessage, CollabServerMessage } from './frames';
import { checkRequest, cutChunks, insideRoot, RELAY_TEXTS, touchesEntry, type CheckedRequest } from './sftpRelayRules';
import { UploadAccumulators } from './uploadAccumulators';

/** The SFTP commands the relay runs, and the resolution of a path on the session's server. */
export interface HostSftp {
  list(sessionId: string, remotePath: string): Promise<unknown>;
  mkdir(sessionId: string, remotePath: string): Promise<unknown>;
  createFile(sessionId: string, remotePath: string): Promise<unknown>;
  move(sessionId: string, sourcePath: string, destinationPath: string): Promise<unknown>;
  delete(sessionId: string, remotePath: string, isDir: boolean): Promise<unknown>;
  readFile(sessionId: string, remotePath: string): Promise<unknown>;
  writeFile(sessionId: string, remotePath: string, content: string): Promise<unknown>;
  readFileBase64(sessionId: string, remotePath: string): Promise<{ base64?: string; size?: number; error?: string }>;
  writeFileBase64(sessionId: string, remotePath: string, base64: string): Promise<unknown>;
  /** Where the server puts `remotePath`: its deepest existing part resolved, plus the rest; `private` for this computer's own secrets. */
  resolvePath(sessionId: string, remotePath: string): Promise<{ path?: string; private?: boolean; error?: string }>;
}

/** A shared SFTP pane that still holds the session it was shared with. */
export interface SharedFolder {
  sessionId: string;
  /** The folder shared; none shares nothing. */
  root: string | null;
}

type ResultFrame = Extract<CollabClientMessage, { type: 'sftp-rpc-result' }>;
type RequestFrame = Extract<CollabServerMessage, { type: 'sftp-rpc' }>;
type Answer = (outcome: Omit<ResultFrame, 'type' | 'forConnId' | 'reqId'>) => void;

export interface HostLink {
  /** Sends a result; false when the frame is too large to send. */
  send(frame: ResultFrame): boolean | undefined;
  sharedFolder(stream: string): SharedFolder | null;
}

class Refusal extends Error {}

export class SftpRelayHost {
  private readonly uploads = new UploadAccumulators();

  constructor(
    private readonly sftp: () => HostSftp,
    private readonly link: HostLink,
  ) {}

  /** A request from a guest that passed the grant test. */
  async handle(frame: RequestFrame): Promise<void> {
    const answer: Answer = (outcome) => {
      const sent = this.link.send({ type: 'sftp-rpc-result', forConnId: frame.from, reqId: frame.reqId, ...outcome });
      if (sent === false) this.link.send({ type: 'sftp-rpc-result', forConnId: frame.from, reqId: frame.reqId, error: RELAY_TEXTS.tooLarge });
    };
    const folder = this.link.sharedFolder(frame.stream);
    if (!folder) return answer({ error: RELAY_TEXTS.notShared });
    const request = checkRequest(frame.op, frame.args);
    if ('error' in request) return answer(frame.op === 'download' ? { done: true, error: request.error } : { error: request.error });
    try {
      if (request.op === 'upload') return await this.uploadPiece(frame, request, folder, answer);
      await this.confine(folder, request.op, request.paths);
      if (request.op === 'download') return await this.download(folder.sessionId, request.args.remotePath as string, answer);
      answer({ result: await this.run(folder.sessionId, request) });
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      answer(request.op === 'download' ? { done: true, error: message } : { error: message });
    }
  }

  /** Forgets the uploads of guests that `keep` no longer accepts (lost write access, left). */
  dropGuestsExcept(keep: (guest: string) => boolean): void {
    this.uploads.dropGuestsExcept(keep);
  }

  clear(): void {
    this.uploads.clear();
  }

  private run(sessionId: string, { op, args }: CheckedRequest): Promise<unknown> {
    const path = args.remotePath as string;
    switch (op) {
      case 'list':
        return this.sftp().list(sessionId, path);
      case 'mkdir':
        return this.sftp().mkdir(sessionId, path);
      case 'createFile':
        return this.sftp().createFile(sessionId, path);
      case 'move':
        return this.sftp().move(sessionId, args.sourcePath as string, args.destinationPath as string);
      case 'delete':
        return this.sftp().delete(sessionId, path, args.isDir as boolean);
      case 'readFile':
        return this.sftp().readFile(sessionId, path);
      default:
        return this.sftp().writeFile(sessionId, path, args.content as string);
    }
  }

  private async download(sessionId: string, remotePath: string, answer: Answer) {
    const read = await this.sftp().readFileBase64(sessionId, remotePath);
    if (read.error !== undefined || typeof read.base64 !== 'string') return answer({ done: true, error: read.error ?? RELAY_TEXTS.readFailed });
    const pieces = cutChunks(read.base64);
    pieces.forEach((chunk, seq) => answer({ chunk, seq, total: pieces.length }));
    answer({ done: true, result: { size: read.size } });
  }

  private async uploadPiece(
    frame: RequestFrame,
    request: CheckedRequest,
    folder: SharedFolder,
    answer: Answer,
  ) {
    const { remotePath, chunk, seq, total } = request.args as { remotePath: string; chunk: string; seq: number; total: number };
    const outcome = this.uploads.add(frame.from, frame.reqId, { remotePath, chunk, seq, total });
    if (outcome.kind === 'refused') return answer({ error: outcome.error });
    if (outcome.kind !== 'last') return;
    if (outcome.base64 === null) return answer({ error: RELAY_TEXTS.uploadIncomplete });
    await this.confine(folder, 'upload', [outcome.remotePath]);
    answer({ result: await this.sftp().writeFileBase64(folder.sessionId, outcome.remotePath, outcome.base64) });
  }

  // Every path must resolve inside the resolved root, away from this computer's secrets; the
  // root itself is neither moved nor deleted.
  private async confine(folder: SharedFolder, op: string, paths: readonly string[]): Promise<void> {
    if (folder.root === null) throw new Refusal(RELAY_TEXTS.outside);
    const root = await this.resolve(folder.sessionId, folder.root);
    for (const [index, path] of paths.entries()) {
      const resolved = await this.resolve(folder.sessionId, path);
      if (!insideRoot(root, resolved) || (index === 0 && touchesEntry(op) && resolved === root)) throw new Refusal(RELAY_TEXTS.outside);
    }
  }

  private async resolve(sessionId: string, path: string): Promise<string> {
    const reply = await this.sftp().resolvePath(sessionId, path);
    if (reply.error !== undefined) throw new Refusal(reply.error);
    if (reply.private || typeof reply.path !== 'string') throw new Refusal(RELAY_TEXTS.outside);
    return reply.path;
  }
}

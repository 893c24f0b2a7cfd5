import type { ProviderId } from './aiConversation';
import type {
  ResolveToolInput,
  RuntimeConversationSyncPayload,
  RuntimeEvent,
  RuntimeLegacyMigrationPayload,
  RuntimeSnapshot,
  RuntimeStoredEvent,
  RuntimeTurnRequest,
} from './aiRuntime';
import type { Credentials, Host, SftpFile } from './records';

/** Ends a subscription; calling it again does nothing. */
export type Unsubscribe = () => void;

/** Receives one chunk of shell output; a returned promise holds back the next chunk until it settles. */
export type ShellDataCallback = (chunk: string) => void | Promise<void>;

export interface OkOrError {
  ok?: boolean;
  error?: string;
}

export interface ExecResult {
  stdout?: string;
  stderr?: string;
  code?: number;
  error?: string;
}

/** Options of a connection or shell call; every one carries the pane's session id. */
export interface SessionOptions {
  sessionId: string;
  [field: string]: unknown;
}

export interface ExecOptions {
  sessionId: string;
  command: string;
  timeoutMs?: number;
}

export interface ExecToolOptions extends ExecOptions {
  /** What the command reads on its standard input, then its end. */
  stdin?: string;
}

export interface TransferProgress {
  sessionId: string;
  transferId: string;
  name: string;
  transferred: number;
  total: number;
  done: boolean;
}

export interface PluginInstallResult {
  success: boolean;
  error?: string;
  manifest?: unknown;
  updated?: boolean;
  downgraded?: boolean;
  alreadyUpToDate?: boolean;
  oldVersion?: string;
}

export interface ToggleResult {
  success: boolean;
  error?: string;
}

export interface ExecViaSftpOptions {
  sftpSessionId: string;
  command: string;
  timeoutMs?: number;
}

export interface AccountStatus {
  loggedIn: boolean;
  email: string | null;
  username: string | null;
  apiBaseUrl: string;
  emailVerified?: boolean;
}

export interface AccountReply {
  ok?: boolean;
  error?: string;
  loggedOut?: boolean;
  [field: string]: unknown;
}

export interface AccountPullResult extends AccountReply {
  preferences?: Record<string, string>;
  unchanged?: boolean;
  empty?: boolean;
}

export type UpdateStatus = 'available' | 'ready' | 'none' | 'up-to-date' | 'error';
export type UpdateStatusListener = (status: UpdateStatus, text?: string, progress?: number) => void;

export interface HostsApi {
  load(): Promise<Host[]>;
  save(hosts: Host[]): Promise<unknown>;
}

export interface CredsApi {
  get(id: string): Promise<Credentials | null>;
  set(id: string, cred: Credentials): Promise<unknown>;
}

export interface SshApi {
  connect(opts: SessionOptions): Promise<OkOrError>;
  disconnect(sessionId: string): Promise<unknown>;
  exec(opts: ExecOptions): Promise<ExecResult>;
  execTool(opts: ExecToolOptions): Promise<ExecResult>;
  shell(opts: SessionOptions): Promise<OkOrError>;
  onData(sessionId: string, cb: ShellDataCallback): Unsubscribe;
  listenData(sessionId: string, cb: ShellDataCallback): Unsubscribe;
  sendInput(sessionId: string, data: string): void;
  resize(sessionId: string, cols: number, rows: number, width?: number, height?: number): void;
  onClosed(cb: (sessionId: unknown) => void): Unsubscribe;
  onShellClosed(sessionId: string, cb: () => void): Unsubscribe;
  removeListeners(sessionId: string): void;
  getCwd(sessionId: string): Promise<string | null>;
  disposeShell(sessionId: string): Promise<unknown>;
}

export interface SftpApi {
  connect(opts: SessionOptions): Promise<OkOrError>;
  disconnect(sessionId: string): Promise<unknown>;
  attachToSsh(sessionId: string): Promise<OkOrError>;
  detachFromSsh(sessionId: string): Promise<OkOrError>;
  list(sessionId: string, remotePath: string): Promise<{ files?: SftpFile[]; error?: string }>;
  upload(sessionId: string, localPath: string, remotePath: string, transferId?: string): Promise<OkOrError>;
  download(sessionId: string, remotePath: string, localPath: string, transferId?: string): Promise<OkOrError>;
  onProgress(cb: (progress: TransferProgress) => void): Unsubscribe;
  /** `lossy` is set when the file was not valid UTF-8 and its text had bytes replaced. */
  readFile(sessionId: string, remotePath: string): Promise<{ content?: string; lossy?: boolean; error?: string }>;
  readFileBase64(sessionId: string, remotePath: string): Promise<{ base64?: string; size?: number; error?: string }>;
  writeFileBase64(sessionId: string, remotePath: string, base64: string): Promise<OkOrError>;
  mkdir(sessionId: string, remotePath: string): Promise<OkOrError>;
  createFile(sessionId: string, remotePath: string): Promise<OkOrError>;
  move(sessionId: string, sourcePath: string, destinationPath: string): Promise<OkOrError>;
  writeFile(sessionId: string, remotePath: string, content: string): Promise<OkOrError>;
  delete(sessionId: string, remotePath: string, isDir: boolean): Promise<OkOrError>;
  /**
   * Where the session's server puts `remotePath`: its deepest existing part with links
   * resolved, plus the rest; `private` marks this computer's own app data, logs and ~/.ssh.
   */
  resolvePath(sessionId: string, remotePath: string): Promise<{ path?: string; private?: boolean; error?: string }>;
  onClosed(cb: (sessionId: unknown) => void): Unsubscribe;
}

export interface PluginsApi {
  list(): Promise<unknown[]>;
  install(filePath: string): Promise<PluginInstallResult>;
  installFromBuffer(data: Uint8Array | ArrayBuffer, fileName?: string): Promise<PluginInstallResult>;
  uninstall(pluginId: string): Promise<ToggleResult>;
  toggle(pluginId: string, enabled: boolean): Promise<ToggleResult>;
  readCode(pluginId: string): Promise<string | null>;
  getFilePath(file: File): string;
  execViaSftp(opts: ExecViaSftpOptions): Promise<ExecResult>;
}

/** A public page's readable text (`truncated` when cut to the limits), a move to another host, or why it failed. */
export type FetchUrlReply =
  | { text: string; truncated: boolean }
  | { redirect: { statusCode: number; originalUrl: string; redirectUrl: string } }
  | { error: string };

export interface McpCallRequest {
  url: string;
  method: string;
  params?: unknown;
}

export type McpCallReply = { result: unknown } | { error: string };

export interface UtilApi {
  homeDir(): Promise<string>;
  localUsername(): Promise<string>;
  sshKeys(): Promise<string[]>;
  readAgentsFile(...args: unknown[]): Promise<string | null>;
  getLinterErrors(...args: unknown[]): Promise<{ errors: string }>;
  fetchUrl(request: { url: string }): Promise<FetchUrlReply>;
  /** One JSON-RPC 2.0 request to an MCP server: its `result`, or an `error` text. */
  mcpCall(request: McpCallRequest): Promise<McpCallReply>;
  getAppVersion(): Promise<string>;
  openExternal(url: string): Promise<unknown>;
  getLogPath(): Promise<string | null>;
  /** The last `lines` lines of the app's log (800 when not given), oldest first. */
  getLogs(lines?: number): Promise<string[]>;
  /** A file dropped on this window (only a path a "window:fileDrop" notice gave), at most 25 MiB. */
  readDroppedFile(path: string): Promise<{ base64?: string; size?: number; error?: string }>;
  /** Saves bytes in ~/Downloads under `name`, beside an existing file rather than over it. */
  saveDownload(name: string, base64: string): Promise<{ path?: string; error?: string }>;
}

export interface AccountApi {
  status(): Promise<AccountStatus>;
  setApiBaseUrl(url: string): Promise<AccountReply>;
  register(email: string, password: string, username: string): Promise<AccountReply>;
  login(emailOrUsername: string, password: string): Promise<AccountReply>;
  logout(): Promise<AccountReply>;
  changePassword(currentPassword: string, newPassword: string, preferences: Record<string, string>): Promise<AccountReply>;
  deleteAccount(password: string): Promise<AccountReply>;
  wsUrl(): Promise<string | null>;
  pull(): Promise<AccountPullResult>;
  push(preferences: Record<string, string>): Promise<AccountReply>;
  verifyEmail(code: string): Promise<AccountReply>;
  resendVerification(): Promise<AccountReply>;
  /** Empties this device's hosts, credentials and AI keys before another account's data lands. */
  removeLocalData(): Promise<AccountReply>;
}

export interface AiKeysApi {
  get(provider: string): Promise<string | null>;
  set(provider: string, key: string): Promise<unknown>;
}

/** A JSON request to a provider, sent with the provider's stored key as bearer token. */
export interface AiFetchRequest {
  provider: ProviderId;
  url: string;
  headers?: Record<string, string>;
  body: unknown;
}

export interface AiFetchReply {
  /** The provider's JSON reply. */
  data?: unknown;
  error?: string;
}

/** The build's provider addresses: the API base of each provider id, and the referer sent to OpenRouter. */
export interface AiProviderConfig {
  apiBases: Record<string, string>;
  openrouterReferer: string;
}

export interface AiApi {
  providerConfig(): Promise<AiProviderConfig>;
  fetchStream(request: AiFetchRequest): Promise<OkOrError>;
  abortStream(): Promise<void>;
  onStreamChunk(cb: (chunk: string) => void): Unsubscribe;
  fetch(request: AiFetchRequest): Promise<AiFetchReply>;
}

/** The assistant's turn runtime: turns are started, fed with tool results and aborted here. */
export interface AiRuntimeApi {
  startTurn(request: RuntimeTurnRequest): Promise<{ turnId: string }>;
  /** False for a turn that is not running. */
  abortTurn(turnId: string): Promise<boolean>;
  clearDiagnostics(conversationId?: string): Promise<boolean>;
  /** False when no such call waits. */
  resolveTool(input: ResolveToolInput): Promise<boolean>;
  syncConversationState(payload: RuntimeConversationSyncPayload): Promise<boolean>;
  migrateLegacyState(payload: RuntimeLegacyMigrationPayload): Promise<boolean>;
  getSnapshot(conversationId: string | null): Promise<RuntimeSnapshot>;
  getDiagnostics(conversationId: string | null): Promise<RuntimeStoredEvent[]>;
  /** Every listener hears every event, in the order of registration. */
  onEvent(cb: (event: RuntimeEvent) => void): Unsubscribe;
}

export interface WindowApi {
  minimize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  close(): Promise<unknown>;
  isMaximized(): Promise<boolean>;
  /** Lets the window manager resize the window from that edge while the pressed button is held. */
  startResize(edge: WindowEdge): Promise<unknown>;
}

export type WindowEdge = 'North' | 'South' | 'East' | 'West' | 'NorthEast' | 'NorthWest' | 'SouthEast' | 'SouthWest';

export interface ClipboardApi {
  readText(): Promise<string>;
  /** A picture another program copied, as base64 PNG; null when the clipboard holds none. */
  readImage(): Promise<string | null>;
  writeText(text: string): Promise<boolean>;
}

export interface TerminalApi {
  setActive(...args: unknown[]): void;
  onClipboardShortcut(cb: (...args: unknown[]) => void): Unsubscribe;
}

export interface AppApi {
  onShortcut(cb: (action: string) => void): Unsubscribe;
  onWindowResized(cb: (...args: unknown[]) => void): Unsubscribe;
  /** Rejects with the reason when the check itself could not be made. */
  checkForUpdates(): Promise<void>;
  onUpdateStatus(cb: UpdateStatusListener): Unsubscribe;
  installUpdate(): void;
}

export interface LogApi {
  debug(message: string, data?: string): void;
  info(message: string, data?: string): void;
  error(message: string, data?: string): void;
}

/** The UI's one service object: every request to the backend goes through it. */
export interface VantrelApi {
  hosts: HostsApi;
  creds: CredsApi;
  ssh: SshApi;
  sftp: SftpApi;
  plugins: PluginsApi;
  util: UtilApi;
  account: AccountApi;
  aiKeys: AiKeysApi;
  ai: AiApi;
  aiRuntime: AiRuntimeApi;
  window: WindowApi;
  clipboard: ClipboardApi;
  terminal: TerminalApi;
  app: AppApi;
  log: LogApi;
  /** Round trip to the backend, for the developer console. */
  _ping?: () => Promise<unknown>;
}

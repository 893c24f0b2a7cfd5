import { bytesToBase64 } from './lib/base64';
import { installDragRegions } from './lib/dragRegions';
import {
  Channel,
  closeWindow,
  invoke,
  isGuiHost,
  listenBridge,
  minimizeWindow,
  openUrl,
  toggleMaximizeWindow,
  isWindowMaximized,
  readSystemClipboard,
  readSystemClipboardImage,
  startWindowResize,
} from './lib/ipc';
import type {
  AccountApi,
  AiFetchRequest,
  AiKeysApi,
  AppApi,
  ClipboardApi,
  CredsApi,
  ExecResult,
  HostsApi,
  LogApi,
  PluginsApi,
  SftpApi,
  ShellDataCallback,
  SshApi,
  Unsubscribe,
  UpdateStatusListener,
  UtilApi,
  WindowApi,
} from './types/api';
import type { FeatureModules } from './types/featureModules';
import { logError } from './lib/log';
import { aiFetch } from './services/aiFetch';
import { mcpCall } from './services/mcpCall';



function ignoreFailure(call: Promise<unknown>): void {
  call.catch(() => undefined);
}

const hosts: HostsApi = {
  load: () => invoke('hosts_load'),
  save: (list) => invoke('hosts_save', { hosts: list }),
};

const creds: CredsApi = {
  get: (id) => invoke('creds_get', { id }),
  set: (id, cred) => invoke('creds_set', { id, cred }),
};

const windowGroup: WindowApi = {
  minimize: minimizeWindow,
  toggleMaximize: toggleMaximizeWindow,
  close: closeWindow,
  isMaximized: isWindowMaximized,
  startResize: startWindowResize,
};

/**
 * The page's clipboard holds what this page copied; what another program copied the page may
 * not read, so an empty or refused read asks the window's system clipboard.
 */
function readClipboardFallingBack(pageRead: ClipboardApi['readText']): ClipboardApi['readText'] {
  return async () => (await pageRead().catch(() => '')) || readSystemClipboard();
}

/** Update members that load the update service on first use. */
function updateMembers(loadUpdater: NonNullable<FeatureModules['updater']>): Pick<AppApi, 'checkForUpdates' | 'onUpdateStatus'> {
  return {
    checkForUpdates: () => loadUpdater().then((updater) => updater.checkForUpdates()),
    onUpdateStatus: (listener: UpdateStatusListener) => {
      let disposed = false;
      let off: Unsubscribe | null = null;
      loadUpdater()
        .then((updater) => {
          if (!disposed) off = updater.onUpdateStatus(listener);
        })
        .catch((error: unknown) => logError('updater', 'could not load:', error));
      return () => {
        disposed = true;
        off?.();
      };
    },
  };
}

function createSsh(): SshApi {
  // Output subscribers per session; a set lives until removeListeners, even when it becomes empty.
  const subscribers = new Map<string, Set<ShellDataCallback>>();

  const reportFailure = (error: unknown) => logError('ssh', 'a shell output subscriber failed:', error);

  // Each subscriber on its own: one that throws or rejects neither keeps the chunk from the
  // others nor stalls the channel.
  const deliver = (sessionId: string, chunk: string): Promise<void> | void => {
    const set = subscribers.get(sessionId);
    if (!set) return;
    const pending: Promise<void>[] = [];
    for (const callback of [...set]) {
      try {
        const result = callback(chunk);
        if (result instanceof Promise) pending.push(result.catch(reportFailure));
      } catch (error) {
        reportFailure(error);
      }
    }
    if (pending.length > 0) return Promise.all(pending).then(() => undefined);
  };

  const subscribe = (sessionId: string, callback: ShellDataCallback): Unsubscribe => {
    let set = subscribers.get(sessionId);
    if (!set) {
      set = new Set();
      subscribers.set(sessionId, set);
    }
    const own = set;
    own.add(callback);
    return () => {
      own.delete(callback);
    };
  };

  return {
    connect: (opts) => invoke('ssh_connect', { args: opts }),
    disconnect: (sessionId) => invoke('ssh_disconnect', { sessionId }),
    exec: (opts) => invoke('ssh_exec', { args: opts }),
    execTool: ({ stdin, ...args }) => {
      if (stdin === undefined) return invoke('ssh_exec_tool', { args });
      // The input follows in a message of its own: the command's channel opens and its shell
      // starts while a long input is still being handed over.
      const inputId = crypto.randomUUID();
      const call = invoke<ExecResult>('ssh_exec_tool', { args, inputId });
      ignoreFailure(invoke('ssh_exec_input', { inputId, stdin }));
      return call;
    },
    shell: (opts) => {
      // Pulled: output comes at the pace the terminal parses it, in batches of what waited.
      const onData = new Channel<string>((chunk) => deliver(opts.sessionId, chunk), { pulled: true });
      return invoke('ssh_shell', { args: opts, onData });
    },
    onData: subscribe,
    listenData: subscribe,
    sendInput: (sessionId, data) => ignoreFailure(invoke('ssh_input', { args: { sessionId, data } })),
    resize: (sessionId, cols, rows, width, height) =>
      ignoreFailure(invoke('ssh_resize', { args: { sessionId, cols, rows, width, height } })),
    onClosed: (cb) => listenBridge('ssh:closed', cb),
    onShellClosed: (sessionId, cb) =>
      listenBridge<unknown>('ssh:shellClosed', (closedId) => {
        if (closedId === sessionId) cb();
      }),
    removeListeners: (sessionId) => {
      subscribers.delete(sessionId);
    },
    getCwd: (sessionId) => invoke('ssh_get_cwd', { sessionId }),
    disposeShell: (sessionId) => invoke('ssh_dispose_shell', { sessionId }),
  };
}

const sftp: SftpApi = {
  connect: (opts) => invoke('sftp_connect', { args: opts }),
  disconnect: (sessionId) => invoke('sftp_disconnect', { sessionId }),
  attachToSsh: (sessionId) => invoke('sftp_attach', { sessionId }),
  detachFromSsh: (sessionId) => invoke('sftp_detach', { sessionId }),
  list: (sessionId, remotePath) => invoke('sftp_list', { args: { sessionId, remotePath } }),
  upload: (sessionId, localPath, remotePath, transferId) =>
    invoke('sftp_upload', { args: { sessionId, localPath, remotePath, transferId } }),
  download: (sessionId, remotePath, localPath, transferId) =>
    invoke('sftp_download', { args: { sessionId, remotePath, localPath, transferId } }),
  onProgress: (cb) => listenBridge('sftp:progress', cb),
  readFile: (sessionId, remotePath) => invoke('sftp_read_file', { args: { sessionId, remotePath } }),
  readFileBase64: (sessionId, remotePath) => invoke('sftp_read_file_base64', { args: { sessionId, remotePath } }),
  writeFileBase64: (sessionId, remotePath, base64) =>
    invoke('sftp_write_file_base64', { args: { sessionId, remotePath, base64 } }),
  mkdir: (sessionId, remotePath) => invoke('sftp_mkdir', { args: { sessionId, remotePath } }),
  createFile: (sessionId, remotePath) => invoke('sftp_create_file', { args: { sessionId, remotePath } }),
  move: (sessionId, sourcePath, destinationPath) =>
    invoke('sftp_move', { args: { sessionId, sourcePath, destinationPath } }),
  writeFile: (sessionId, remotePath, content) => invoke('sftp_write_file', { args: { sessionId, remotePath, content } }),
  delete: (sessionId, remotePath, isDir) => invoke('sftp_delete', { args: { sessionId, remotePath, isDir } }),
  resolvePath: (sessionId, remotePath) => invoke('sftp_resolve_path', { args: { sessionId, remotePath } }),
  onClosed: (cb) => listenBridge('sftp:closed', cb),
};

const account: AccountApi = {
  status: () => invoke('account_status'),
  setApiBaseUrl: (url) => invoke('account_set_api_base_url', { args: { url } }),
  register: (email, password, username) => invoke('account_register', { args: { email, password, username } }),
  login: (emailOrUsername, password) => invoke('account_login', { args: { email: emailOrUsername, password } }),
  logout: () => invoke('account_logout'),
  changePassword: (currentPassword, newPassword, preferences) =>
    invoke('account_change_password', { args: { currentPassword, newPassword, preferences } }),
  deleteAccount: (password) => invoke('account_delete_account', { args: { password } }),
  wsUrl: () => invoke('account_ws_url'),
  pull: () => invoke('account_pull'),
  push: (preferences) => invoke('account_push', { args: { preferences } }),
  verifyEmail: (code) => invoke('account_verify_email', { args: { code } }),
  resendVerification: () => invoke('account_resend_verification'),
  removeLocalData: () => invoke('account_remove_local_data'),
};

const aiKeys: AiKeysApi = {
  get: (provider) => invoke('ai_keys_get', { provider }),
  set: (provider, key) => invoke('ai_keys_set', { provider, key }),
};

const plugins: PluginsApi = {
  list: () => invoke('plugins_list'),
  install: (filePath) => invoke('plugins_install', { filePath }),
  installFromBuffer: (data, fileName) =>
    invoke('plugins_install_from_buffer', {
      args: fileName === undefined ? { dataB64: bytesToBase64(data) } : { dataB64: bytesToBase64(data), fileName },
    }),
  uninstall: (pluginId) => invoke('plugins_uninstall', { pluginId }),
  toggle: (pluginId, enabled) => invoke('plugins_toggle', { pluginId, enabled }),
  readCode: (pluginId) => invoke('plugins_read_code', { pluginId }),
  // The page never sees a dropped file's path; drops install through installFromBuffer.
  getFilePath: () => '',
  execViaSftp: (opts) => invoke('plugins_exec_via_sftp', { args: opts }),
};

// The app has no local project workspace, so no linter to run; the preview's readAgentsFile
// (no instructions file) stays in place for the same reason.
export const NO_LINTER_TEXT = 'No linter runs here: the app has no local project workspace.';

const utilMembers: Pick<
  UtilApi,
  | 'openExternal' | 'homeDir' | 'localUsername' | 'sshKeys' | 'fetchUrl' | 'getAppVersion' | 'getLogPath' | 'getLogs'
  | 'mcpCall' | 'getLinterErrors' | 'readDroppedFile' | 'saveDownload'
> = {
  openExternal: (url) => openUrl(url),
  homeDir: () => invoke('util_home_dir'),
  localUsername: () => invoke('util_local_username'),
  sshKeys: () => invoke('util_ssh_keys'),
  fetchUrl: ({ url }) => invoke('util_fetch_url', { url }),
  getAppVersion: () => invoke('util_app_version'),
  getLogPath: () => invoke('util_log_path'),
  getLogs: (lines = 800) => invoke('util_logs', { count: lines }),
  readDroppedFile: (path) => invoke('util_read_dropped_file', { args: { path } }),
  saveDownload: (name, base64) => invoke('util_save_download', { args: { name, base64 } }),
  mcpCall: (request) => mcpCall(request),
  getLinterErrors: async () => ({ errors: NO_LINTER_TEXT }),
};

const providerFetch = (request: AiFetchRequest) =>
  aiFetch(request, {
    providerConfig: () => invoke('ai_provider_config'),
    getKey: (provider) => invoke('ai_keys_get', { provider }),
  });

// The page's own reports go to the app's log file; a report that cannot be written is dropped.
const logGroup: LogApi = {
  debug: (message, data) => ignoreFailure(invoke('util_log', { level: 'debug', message, data })),
  info: (message, data) => ignoreFailure(invoke('util_log', { level: 'info', message, data })),
  error: (message, data) => ignoreFailure(invoke('util_log', { level: 'error', message, data })),
};

/**
 * Replaces every group and member of window.api that has a native counterpart with IPC calls.
 * Returns false (and changes nothing) outside the GUI host or without window.api.
 */
export function patchNativeApi(modules: Pick<FeatureModules, 'updater' | 'installAiRuntime'>): boolean {
  if (!isGuiHost()) return false;
  const api = window.api;
  if (!api) return false;

  api.hosts = hosts;
  api.creds = creds;
  api.window = windowGroup;
  if (api.clipboard) {
    api.clipboard.readText = readClipboardFallingBack(api.clipboard.readText);
    api.clipboard.readImage = readSystemClipboardImage;
  }
  if (api.app) {
    api.app.onShortcut = (cb) => listenBridge<string>('shortcut', cb);
    if (modules.updater) Object.assign(api.app, updateMembers(modules.updater));
  }
  api.ssh = createSsh();
  api.sftp = sftp;
  api.account = account;
  api.aiKeys = aiKeys;
  api.plugins = plugins;
  modules.installAiRuntime?.(api);
  if (api.util) Object.assign(api.util, utilMembers);
  if (api.ai) {
    api.ai.providerConfig = () => invoke('ai_provider_config');
    api.ai.fetch = providerFetch;
  }
  api.log = logGroup;
  api._ping = () => invoke('ping');
  installDragRegions();
  return true;
}

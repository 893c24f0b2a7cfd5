import { appAlert } from './lib/appDialogs';
import { openableExternalUrl, refusedUrlMessage } from './lib/externalUrl';
import { isNativeShell } from './lib/ipc';
import { randomId } from './lib/randomId';
import type { ShellDataCallback, Unsubscribe, UpdateStatusListener, VantrelApi } from './types/api';
import type { Credentials, Host } from './types/records';

export const PREVIEW_HOSTS_KEY = 'vantrel-v2-dev-hosts';
export const PREVIEW_CRED_PREFIX = 'vantrel-v2-cred-';
export const PREVIEW_ACCOUNT_KEY = 'vantrel-v2-dev-account';
export const PREVIEW_ACCOUNT_DATA_KEY = 'vantrel-v2-dev-account-data';
export const PREVIEW_AIKEY_PREFIX = 'vantrel-v2-dev-aikey-';

const PREVIEW_API_BASE_URL = 'http://127.0.0.1:8787';
const SHELL_NOTICE =
  '\r\n\x1b[33m[Browser mock]\x1b[0m No real SSH in the browser. ' +
  'Live sessions run in the Vantrel desktop app.\r\n\r\n';
export const SECRETS_REFUSED = 'Secrets are kept by the native backend, never in page storage';

const NOT_IN_BROWSER = 'not available in browser';
const noop = () => undefined;
const noopRemover = (): Unsubscribe => noop;

function readJson(key: string): unknown {
  try {
    const raw = window.localStorage.getItem(key);
    return raw === null ? undefined : JSON.parse(raw);
  } catch {
    return undefined;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function writeJson(key: string, value: unknown): void {
  window.localStorage.setItem(key, JSON.stringify(value));
}

function desktopOnly(name: string) {
  return async () => ({ error: `${name} is only available in the Vantrel desktop app` });
}

function buildSurface(): VantrelApi {
  const dataListeners = new Map<string, Set<ShellDataCallback>>();
  const shellClosedHandlers = new Map<string, () => void>();
  const sessionClosedListeners = new Set<(sessionId: unknown) => void>();
  const aiRuntimeListeners = new Set<(event: unknown) => void>();

  const forgetSession = (sessionId: string) => {
    dataListeners.delete(sessionId);
    shellClosedHandlers.delete(sessionId);
  };

  const addDataListener = (sessionId: string, cb: ShellDataCallback): Unsubscribe => {
    let set = dataListeners.get(sessionId);
    if (!set) {
      set = new Set();
      dataListeners.set(sessionId, set);
    }
    set.add(cb);
    return () => {
      const current = dataListeners.get(sessionId);
      if (!current) return;
      current.delete(cb);
      if (current.size === 0) dataListeners.delete(sessionId);
    };
  };

  // Under the native shell the backend's encrypted store holds secrets; the page's storage never does.
  const pageSecretsAllowed = () => !isNativeShell();

  return {
    hosts: {
      load: async () => {
        const list = readJson(PREVIEW_HOSTS_KEY);
        return Array.isArray(list) ? (list as Host[]) : [];
      },
      save: async (list) => writeJson(PREVIEW_HOSTS_KEY, list),
    },
    creds: {
      get: async (id) => {
        if (!pageSecretsAllowed()) return {};
        const cred = readJson(PREVIEW_CRED_PREFIX + id);
        return isRecord(cred) ? (cred as Credentials) : {};
      },
      set: async (id, cred) => {
        if (!pageSecretsAllowed()) throw SECRETS_REFUSED;
        writeJson(PREVIEW_CRED_PREFIX + id, cred);
      },
    },
    ssh: {
      connect: async () => ({ ok: true }),
      disconnect: async (sessionId) => {
        forgetSession(sessionId);
        for (const listener of [...sessionClosedListeners]) listener(sessionId);
      },
      exec: async () => ({ stdout: '', stderr: 'Browser mock: no real SSH', code: 1 }),
      execTool: async () => ({ stdout: '', stderr: 'Browser mock: no real SSH', code: 1 }),
      shell: (opts) => {
        const reply = Promise.resolve({ ok: true });
        queueMicrotask(() => {
          for (const cb of [...(dataListeners.get(opts.sessionId) ?? [])]) void cb(SHELL_NOTICE);
        });
        return reply;
      },
      onData: addDataListener,
      listenData: addDataListener,
      sendInput: noop,
      resize: noop,
      onClosed: (cb) => {
        sessionClosedListeners.add(cb);
        return () => {
          sessionClosedListeners.delete(cb);
        };
      },
      onShellClosed: (sessionId, cb) => {
        shellClosedHandlers.set(sessionId, cb);
        return () => {
          if (shellClosedHandlers.get(sessionId) === cb) shellClosedHandlers.delete(sessionId);
        };
      },
      removeListeners: forgetSession,
      getCwd: async () => null,
      disposeShell: async () => true,
    },
    sftp: {
      connect: async () => ({ ok: true }),
      disconnect: async () => undefined,
      attachToSsh: async () => ({ ok: true }),
      detachFromSsh: async () => ({ ok: true }),
      list: async () => ({ files: [{ name: 'browser-mock.txt', type: '-', size: 0 }] }),
      upload: async () => ({ ok: true }),
      download: async () => ({ ok: true }),
      onProgress: noopRemover,
      readFile: async () => ({ content: '// Browser mock file\n' }),
      readFileBase64: async () => ({ base64: '', size: 0 }),
      writeFileBase64: async () => ({ ok: true }),
      mkdir: async () => ({ ok: true }),
      createFile: async () => ({ ok: true }),
      move: async () => ({ ok: true }),
      writeFile: async () => ({ ok: true }),
      delete: async () => ({ ok: true }),
      onClosed: noopRemover,
    },
    plugins: {
      list: async () => [],
      install: async () => ({ success: false, error: NOT_IN_BROWSER }),
      installFromBuffer: async () => ({ success: false, error: NOT_IN_BROWSER }),
      uninstall: async () => ({ success: false, error: NOT_IN_BROWSER }),
      toggle: async () => ({ success: true }),
      readCode: async () => null,
      getFilePath: () => '',
      execViaSftp: async () => ({ error: NOT_IN_BROWSER }),
    },
    util: {
      homeDir: async () => '/tmp',
      localUsername: async () => 'devuser',
      sshKeys: async () => [],
      readAgentsFile: async () => null,
      getLinterErrors: async () => ({ errors: '(browser mock: no linter)' }),
      fetchUrl: desktopOnly('fetchUrl'),
      mcpCall: desktopOnly('mcpCall'),
      getAppVersion: async () => '1.0.0-mock',
      openExternal: async (url) => {
        const openable = openableExternalUrl(url);
        if (openable === null) throw refusedUrlMessage(url);
        window.open(openable, '_blank');
      },
      getLogPath: async () => null,
      getLogs: async () => ['[mock] No logs in browser mode'],
    },
    account: {
      status: async () => {
        const stored = readJson(PREVIEW_ACCOUNT_KEY);
        const signedIn = isRecord(stored);
        return {
          loggedIn: signedIn,
          email: signedIn && typeof stored.email === 'string' ? stored.email : null,
          username: signedIn && typeof stored.username === 'string' ? stored.username : null,
          apiBaseUrl: PREVIEW_API_BASE_URL,
        };
      },
      setApiBaseUrl: async (url) => ({ ok: true, apiBaseUrl: url }),
      register: async (email, _password, username) => {
        writeJson(PREVIEW_ACCOUNT_KEY, { email, username });
        return { ok: true, email };
      },
      login: async (email) => {
        writeJson(PREVIEW_ACCOUNT_KEY, { email });
        return { ok: true, email };
      },
      logout: async () => {
        window.localStorage.removeItem(PREVIEW_ACCOUNT_KEY);
        return { ok: true };
      },
      changePassword: async () => ({ error: 'Accounts are not available in browser preview' }),
      deleteAccount: async () => {
        window.localStorage.removeItem(PREVIEW_ACCOUNT_KEY);
        return { ok: true };
      },
      wsUrl: async () => null,
      pull: async () => {
        const stored = readJson(PREVIEW_ACCOUNT_DATA_KEY);
        return isRecord(stored)
          ? { ok: true, preferences: stored as Record<string, string> }
          : { ok: true, preferences: {}, empty: true };
      },
      push: async (preferences) => {
        writeJson(PREVIEW_ACCOUNT_DATA_KEY, preferences);
        return { ok: true, version: 1 };
      },
      verifyEmail: async () => ({ ok: true }),
      resendVerification: async () => ({ ok: true }),
    },
    aiKeys: {
      get: async (provider) => {
        if (!pageSecretsAllowed()) return null;
        return window.localStorage.getItem(PREVIEW_AIKEY_PREFIX + provider);
      },
      set: async (provider, key) => {
        if (!pageSecretsAllowed()) throw SECRETS_REFUSED;
        window.localStorage.setItem(PREVIEW_AIKEY_PREFIX + provider, key);
        return true;
      },
    },
    ai: {
      fetchStream: async () => ({ ok: true }),
      abortStream: async () => undefined,
      onStreamChunk: noopRemover,
      fetch: async () => ({ data: {} }),
    },
    aiRuntime: {
      startTurn: async () => ({ turnId: randomId() }),
      abortTurn: async () => true,
      clearDiagnostics: async () => true,
      resolveTool: async () => true,
      syncConversationState: async () => true,
      migrateLegacyState: async () => true,
      getSnapshot: async () => ({ conversation: null, turns: [] }),
      getDiagnostics: async () => [],
      onEvent: (cb) => {
        aiRuntimeListeners.add(cb);
        return () => {
          aiRuntimeListeners.delete(cb);
        };
      },
    },
    window: {
      minimize: async () => undefined,
      toggleMaximize: async () => undefined,
      close: async () => undefined,
    },
    clipboard: {
      readText: async () => (navigator.clipboard ? navigator.clipboard.readText() : ''),
      writeText: async (text) => {
        if (navigator.clipboard) await navigator.clipboard.writeText(text);
        return true;
      },
    },
    terminal: {
      setActive: noop,
      onClipboardShortcut: noopRemover,
    },
    app: {
      onShortcut: noopRemover,
      onWindowResized: noopRemover,
      checkForUpdates: noop,
      onUpdateStatus: (cb: UpdateStatusListener) => {
        const handlers = (window.__VANTREL_UPDATE_HANDLERS__ ??= new Set());
        handlers.add(cb);
        return () => {
          handlers.delete(cb);
        };
      },
      installUpdate: () => {
        console.log('[Browser mock] installUpdate called');
        void appAlert('A restart to install the update was triggered. In the browser preview nothing is installed.');
      },
    },
    log: {
      debug: noop,
      info: noop,
      error: noop,
    },
  };
}

/** Installs a complete window.api that works without the backend; does nothing when one exists. */
export function installBrowserApiMock(): void {
  if (typeof window === 'undefined' || window.api) return;
  window.api = buildSurface();
  window.__VANTREL_BROWSER_MOCK__ = true;
  window.__VANTREL_TRIGGER_UPDATE__ = (status) => {
    for (const handler of [...(window.__VANTREL_UPDATE_HANDLERS__ ?? [])]) handler(status);
  };
}

import { expect } from 'vitest';
import type { ExecOptions, ExecViaSftpOptions, SessionOptions, VantrelApi } from '../types/api';

/** A command and the argument object it must carry, exactly. */
export interface SentCommand {
  command: string;
  args: Record<string, unknown>;
}

/** One call of a bridge member and the commands it must send, in order, the first named. */
export interface BridgeCall {
  member: string;
  call: (api: VantrelApi) => unknown;
  command: string;
  sent: SentCommand[];
}

const bytes = new Uint8Array([104, 105, 33]);

// Option records pass through the bridge as the caller gives them: each sample carries every
// field a caller may send, so the contract test checks all of them against the backend.
const connect = {
  sessionId: 's', host: 'h', port: 22, username: 'u', authType: 'key', password: 'pw',
  privateKeyPath: '/k', passphrase: 'pp', keepaliveInterval: 10, agentForwarding: false,
} satisfies SessionOptions;
const shell = {
  sessionId: 's', cols: 80, rows: 24, width: 640, height: 480, termEnv: 'xterm-256color',
  localShellPath: '/bin/sh', environmentVariables: [{ key: 'LANG', value: 'C.UTF-8' }],
} satisfies SessionOptions;
const sftpConnect = {
  sessionId: 's', host: 'h', port: 22, username: 'u', authType: 'password', password: 'pw',
  privateKeyPath: '/k', passphrase: 'pp',
} satisfies SessionOptions;
const exec = { sessionId: 's', command: 'id', timeoutMs: 5 } satisfies Required<ExecOptions>;
const execViaSftp = { sftpSessionId: 's', command: 'uptime', timeoutMs: 5 } satisfies Required<ExecViaSftpOptions>;

// The id is made fresh for each call; both commands carry the same one.
const inputIdSent: unknown = expect.stringMatching(/^[0-9a-f-]{36}$/);

type Row = [string, (a: VantrelApi) => unknown, string, Record<string, unknown>, ...then: SentCommand[]];

const rows: Row[] = [
  ['hosts.load', (a) => a.hosts.load(), 'hosts_load', {}],
  ['hosts.save', (a) => a.hosts.save([]), 'hosts_save', { hosts: [] }],
  ['creds.get', (a) => a.creds.get('h1'), 'creds_get', { id: 'h1' }],
  ['creds.set', (a) => a.creds.set('h1', { password: 'pw' }), 'creds_set', { id: 'h1', cred: { password: 'pw' } }],
  ['window.minimize', (a) => a.window.minimize(), 'plugin:window|minimize', {}],
  ['window.toggleMaximize', (a) => a.window.toggleMaximize(), 'plugin:window|toggle_maximize', {}],
  ['window.close', (a) => a.window.close(), 'plugin:window|close', {}],
  ['window.isMaximized', (a) => a.window.isMaximized(), 'plugin:window|is_maximized', {}],
  ['window.startResize', (a) => a.window.startResize('SouthEast'), 'plugin:window|start_resize_dragging', { value: 'SouthEast' }],
  // The page's own clipboard holds nothing here, so the read goes on to the system's.
  ['clipboard.readText', (a) => a.clipboard.readText(), 'plugin:clipboard-manager|read_text', {}],
  ['clipboard.readImage', (a) => a.clipboard.readImage(), 'plugin:clipboard-manager|read_image', {}],
  ['ssh.connect', (a) => a.ssh.connect(connect), 'ssh_connect', { args: connect }],
  ['ssh.disconnect', (a) => a.ssh.disconnect('s'), 'ssh_disconnect', { sessionId: 's' }],
  ['ssh.exec', (a) => a.ssh.exec(exec), 'ssh_exec', { args: exec }],
  ['ssh.exec without a time-out', (a) => a.ssh.exec({ sessionId: 's', command: 'ls' }), 'ssh_exec', { args: { sessionId: 's', command: 'ls' } }],
  ['ssh.execTool', (a) => a.ssh.execTool(exec), 'ssh_exec_tool', { args: exec }],
  ['ssh.execTool with input', (a) => a.ssh.execTool({ ...exec, stdin: 'in' }), 'ssh_exec_tool', { args: exec, inputId: inputIdSent },
    { command: 'ssh_exec_input', args: { inputId: inputIdSent, stdin: 'in' } }],
  ['ssh.shell', (a) => a.ssh.shell(shell), 'ssh_shell', { args: shell, onData: { __channel__: 1 } }],
  ['ssh.sendInput', (a) => a.ssh.sendInput('s', 'ls\r'), 'ssh_input', { args: { sessionId: 's', data: 'ls\r' } }],
  ['ssh.resize', (a) => a.ssh.resize('s', 80, 24, 640, 480), 'ssh_resize', { args: { sessionId: 's', cols: 80, rows: 24, width: 640, height: 480 } }],
  ['ssh.resize without pixels', (a) => a.ssh.resize('s', 80, 24), 'ssh_resize', { args: { sessionId: 's', cols: 80, rows: 24 } }],
  ['ssh.getCwd', (a) => a.ssh.getCwd('s'), 'ssh_get_cwd', { sessionId: 's' }],
  ['ssh.disposeShell', (a) => a.ssh.disposeShell('s'), 'ssh_dispose_shell', { sessionId: 's' }],
  ['sftp.connect', (a) => a.sftp.connect(sftpConnect), 'sftp_connect', { args: sftpConnect }],
  ['sftp.disconnect', (a) => a.sftp.disconnect('s'), 'sftp_disconnect', { sessionId: 's' }],
  ['sftp.attachToSsh', (a) => a.sftp.attachToSsh('s'), 'sftp_attach', { sessionId: 's' }],
  ['sftp.detachFromSsh', (a) => a.sftp.detachFromSsh('s'), 'sftp_detach', { sessionId: 's' }],
  ['sftp.list', (a) => a.sftp.list('s', '/etc'), 'sftp_list', { args: { sessionId: 's', remotePath: '/etc' } }],
  ['sftp.upload', (a) => a.sftp.upload('s', '/l', '/r', 't1'), 'sftp_upload', { args: { sessionId: 's', localPath: '/l', remotePath: '/r', transferId: 't1' } }],
  ['sftp.download', (a) => a.sftp.download('s', '/r', '/l', 't2'), 'sftp_download', { args: { sessionId: 's', remotePath: '/r', localPath: '/l', transferId: 't2' } }],
  ['sftp.readFile', (a) => a.sftp.readFile('s', '/f'), 'sftp_read_file', { args: { sessionId: 's', remotePath: '/f' } }],
  ['sftp.readFileBase64', (a) => a.sftp.readFileBase64('s', '/f'), 'sftp_read_file_base64', { args: { sessionId: 's', remotePath: '/f' } }],
  ['sftp.writeFileBase64', (a) => a.sftp.writeFileBase64('s', '/f', 'aGk='), 'sftp_write_file_base64', { args: { sessionId: 's', remotePath: '/f', base64: 'aGk=' } }],
  ['sftp.mkdir', (a) => a.sftp.mkdir('s', '/d'), 'sftp_mkdir', { args: { sessionId: 's', remotePath: '/d' } }],
  ['sftp.createFile', (a) => a.sftp.createFile('s', '/f'), 'sftp_create_file', { args: { sessionId: 's', remotePath: '/f' } }],
  ['sftp.move', (a) => a.sftp.move('s', '/a', '/b'), 'sftp_move', { args: { sessionId: 's', sourcePath: '/a', destinationPath: '/b' } }],
  ['sftp.writeFile', (a) => a.sftp.writeFile('s', '/f', 'hi'), 'sftp_write_file', { args: { sessionId: 's', remotePath: '/f', content: 'hi' } }],
  ['sftp.delete', (a) => a.sftp.delete('s', '/d', true), 'sftp_delete', { args: { sessionId: 's', remotePath: '/d', isDir: true } }],
  ['sftp.resolvePath', (a) => a.sftp.resolvePath('s', '/d'), 'sftp_resolve_path', { args: { sessionId: 's', remotePath: '/d' } }],
  ['account.status', (a) => a.account.status(), 'account_status', {}],
  ['account.setApiBaseUrl', (a) => a.account.setApiBaseUrl('https://acc'), 'account_set_api_base_url', { args: { url: 'https://acc' } }],
  ['account.register', (a) => a.account.register('e@x', 'pw', 'eve'), 'account_register', { args: { email: 'e@x', password: 'pw', username: 'eve' } }],
  ['account.login with a user name', (a) => a.account.login('eve', 'pw'), 'account_login', { args: { email: 'eve', password: 'pw' } }],
  ['account.logout', (a) => a.account.logout(), 'account_logout', {}],
  ['account.changePassword', (a) => a.account.changePassword('old', 'new', { k: 'v' }), 'account_change_password', { args: { currentPassword: 'old', newPassword: 'new', preferences: { k: 'v' } } }],
  ['account.deleteAccount', (a) => a.account.deleteAccount('pw'), 'account_delete_account', { args: { password: 'pw' } }],
  ['account.wsUrl', (a) => a.account.wsUrl(), 'account_ws_url', {}],
  ['account.pull', (a) => a.account.pull(), 'account_pull', {}],
  ['account.push', (a) => a.account.push({ k: 'v' }), 'account_push', { args: { preferences: { k: 'v' } } }],
  ['account.verifyEmail', (a) => a.account.verifyEmail('123456'), 'account_verify_email', { args: { code: '123456' } }],
  ['account.resendVerification', (a) => a.account.resendVerification(), 'account_resend_verification', {}],
  ['account.removeLocalData', (a) => a.account.removeLocalData(), 'account_remove_local_data', {}],
  ['aiKeys.get', (a) => a.aiKeys.get('openai'), 'ai_keys_get', { provider: 'openai' }],
  ['aiKeys.set', (a) => a.aiKeys.set('openai', 'sk'), 'ai_keys_set', { provider: 'openai', key: 'sk' }],
  ['plugins.list', (a) => a.plugins.list(), 'plugins_list', {}],
  ['plugins.install', (a) => a.plugins.install('/p.vtplugin'), 'plugins_install', { filePath: '/p.vtplugin' }],
  ['plugins.installFromBuffer', (a) => a.plugins.installFromBuffer(bytes, 'p.vtplugin'), 'plugins_install_from_buffer', { args: { dataB64: 'aGkh', fileName: 'p.vtplugin' } }],
  ['plugins.installFromBuffer without a name', (a) => a.plugins.installFromBuffer(bytes.buffer), 'plugins_install_from_buffer', { args: { dataB64: 'aGkh' } }],
  ['plugins.uninstall', (a) => a.plugins.uninstall('p'), 'plugins_uninstall', { pluginId: 'p' }],
  ['plugins.toggle', (a) => a.plugins.toggle('p', false), 'plugins_toggle', { pluginId: 'p', enabled: false }],
  ['plugins.readCode', (a) => a.plugins.readCode('p'), 'plugins_read_code', { pluginId: 'p' }],
  ['plugins.execViaSftp', (a) => a.plugins.execViaSftp(execViaSftp), 'plugins_exec_via_sftp', { args: execViaSftp }],
  ['util.openExternal', (a) => a.util.openExternal('https://example.com/docs'), 'plugin:opener|open_url', { url: 'https://example.com/docs' }],
  ['util.homeDir', (a) => a.util.homeDir(), 'util_home_dir', {}],
  ['util.readDroppedFile', (a) => a.util.readDroppedFile('/d/f'), 'util_read_dropped_file', { args: { path: '/d/f' } }],
  ['util.saveDownload', (a) => a.util.saveDownload('f', 'aGk='), 'util_save_download', { args: { name: 'f', base64: 'aGk=' } }],
  ['util.localUsername', (a) => a.util.localUsername(), 'util_local_username', {}],
  ['util.sshKeys', (a) => a.util.sshKeys(), 'util_ssh_keys', {}],
  ['util.fetchUrl', (a) => a.util.fetchUrl({ url: 'https://example.com/page' }), 'util_fetch_url', { url: 'https://example.com/page' }],
  ['ai.providerConfig', (a) => a.ai.providerConfig(), 'ai_provider_config', {}],
  ['util.getAppVersion', (a) => a.util.getAppVersion(), 'util_app_version', {}],
  ['util.getLogPath', (a) => a.util.getLogPath(), 'util_log_path', {}],
  ['util.getLogs', (a) => a.util.getLogs(800), 'util_logs', { count: 800 }],
  ['util.getLogs without a count', (a) => a.util.getLogs(), 'util_logs', { count: 800 }],
  ['log.error', (a) => a.log.error('App render failure', '{}'), 'util_log', { level: 'error', message: 'App render failure', data: '{}' }],
  ['log.info', (a) => a.log.info('started'), 'util_log', { level: 'info', message: 'started' }],
  ['log.debug', (a) => a.log.debug('[split] x', 'd'), 'util_log', { level: 'debug', message: '[split] x', data: 'd' }],
  ['_ping', (a) => a._ping?.(), 'ping', {}],
];

/** Every member of the native bridge that runs a command, with what it sends. */
export const bridgeCalls: BridgeCall[] = rows.map(([member, call, command, args, ...then]) => ({ member, call, command, sent: [{ command, args }, ...then] }));

export function bridgeCallMembers(): string[] {
  return bridgeCalls.map(({ member }) => member.split(' ')[0]);
}

/** Bridge members that subscribe to events or answer locally, and send no command. */
export const bridgeMembersWithoutCommand = [
  'ssh.onData', 'ssh.listenData', 'ssh.onClosed', 'ssh.onShellClosed', 'ssh.removeListeners',
  'sftp.onProgress', 'sftp.onClosed', 'plugins.getFilePath', 'app.onShortcut',
  // These hand over to the update service, which sends the updater's commands.
  'app.checkForUpdates', 'app.onUpdateStatus',
  // These send through the shell's http module; their own tests cover them.
  'ai.fetch', 'util.mcpCall',
  // No local workspace: a fixed answer.
  'util.getLinterErrors',
];

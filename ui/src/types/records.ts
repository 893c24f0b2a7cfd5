/** How a host signs in: password, private key, or the local machine's own shell. */
export type AuthType = 'password' | 'key' | 'local';

export interface EnvironmentVariable {
  key: string;
  value: string;
}

/** A saved host. Passwords and passphrases never belong to it: they live in the secret store. */
export interface Host {
  id: string;
  name: string;
  hostname: string;
  port: number;
  username: string;
  authType: AuthType;
  privateKeyPath?: string;
  defaultPath?: string;
  tags?: string[];
  startupSnippet?: string;
  agentForwarding?: boolean;
  environmentVariables?: EnvironmentVariable[];
}

/** A host's secrets, kept in the backend's encrypted store under the host's id. */
export interface Credentials {
  password?: string;
  passphrase?: string;
}

export type ConnectionStatus = 'idle' | 'connecting' | 'connected' | 'error';

/** One entry of a remote folder listing. */
export interface SftpFile {
  name: string;
  type: 'd' | '-' | 'l';
  size: number;
  modifyTime?: number;
  accessTime?: number;
  rights?: { user: string; group: string; other: string };
  owner?: number;
  group?: number;
}

/** What a pane shows. */
export type PaneKind = 'terminal' | 'sftp' | 'editor' | 'browser' | 'settings' | 'home';

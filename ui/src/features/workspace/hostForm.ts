import { randomId } from '../../lib/randomId';
import { LOCALHOST_HOST_ID } from '../../model/localHost';
import type { AuthType, Credentials, EnvironmentVariable, Host } from '../../types/records';

/** The host editor's fields as the user typed them. */
export interface HostFormValues {
  name: string;
  hostname: string;
  port: string;
  username: string;
  authType: AuthType;
  password: string;
  passphrase: string;
  privateKeyPath: string;
  defaultPath: string;
  tags: string;
  startupSnippet: string;
  agentForwarding: boolean;
  environmentVariables: EnvironmentVariable[];
}

export const NAME_REQUIRED_MESSAGE = 'Name and hostname are required.';
export const USERNAME_REQUIRED_MESSAGE = 'Username is required for SSH connections.';
export const PORT_RANGE_MESSAGE = 'Port must be a number from 1 to 65535.';

const ENV_KEY = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function emptyHostForm(): HostFormValues {
  return {
    name: '',
    hostname: '',
    port: '22',
    username: '',
    authType: 'password',
    password: '',
    passphrase: '',
    privateKeyPath: '',
    defaultPath: '',
    tags: '',
    startupSnippet: '',
    agentForwarding: false,
    environmentVariables: [],
  };
}

/** The form filled from a stored host and its credentials. */
export function hostFormFrom(host: Host, credentials: Credentials | null): HostFormValues {
  return {
    name: host.name,
    hostname: host.hostname,
    port: String(host.port || 22),
    username: host.username,
    authType: host.authType ?? 'password',
    password: credentials?.password ?? '',
    passphrase: credentials?.passphrase ?? '',
    privateKeyPath: host.privateKeyPath ?? '',
    defaultPath: host.defaultPath ?? '',
    tags: (host.tags ?? []).join(', '),
    startupSnippet: host.startupSnippet ?? '',
    agentForwarding: host.agentForwarding ?? false,
    environmentVariables: (host.environmentVariables ?? []).map((row) => ({ ...row })),
  };
}

/**
 * The decimal integer at the start of the field (leading blanks and a sign allowed, the rest
 * ignored); 22 when there is none or it is 0; null when it lies outside 1..65535.
 */
export function parsePort(text: string): number | null {
  const match = /^\s*([+-]?\d+)/.exec(text);
  const value = match ? Number.parseInt(match[1], 10) : 0;
  if (value === 0) return 22;
  return value >= 1 && value <= 65535 ? value : null;
}

export function parseTags(text: string): string[] {
  return text
    .split(',')
    .map((tag) => tag.trim())
    .filter((tag) => tag !== '');
}

/** Whether the editor treats the host as this machine (the local shell becomes a choice). */
export function isLocalLooking(editingHostId: string | null, hostname: string): boolean {
  const name = hostname.trim().toLowerCase();
  return editingHostId === LOCALHOST_HOST_ID || name === '127.0.0.1' || name === 'localhost';
}

export type HostFormResult = { host: Host; credentials: Credentials } | { error: string };

/** The host record and credentials the form stands for, or the notice that stops the save. */
export function buildHostFromForm(form: HostFormValues, editingHost: Host | null): HostFormResult {
  const name = form.name.trim();
  const hostname = form.hostname.trim();
  const username = form.username.trim();
  if (!name || !hostname) return { error: NAME_REQUIRED_MESSAGE };
  if (form.authType !== 'local' && !username) return { error: USERNAME_REQUIRED_MESSAGE };
  const port = form.authType === 'local' ? 22 : parsePort(form.port);
  if (port === null) return { error: PORT_RANGE_MESSAGE };

  const host: Host = { id: editingHost?.id ?? randomId(), name, hostname, port, username, authType: form.authType };
  if (form.authType === 'key' && form.privateKeyPath) host.privateKeyPath = form.privateKeyPath;
  const defaultPath = form.defaultPath.trim();
  if (defaultPath) host.defaultPath = defaultPath;
  const tags = parseTags(form.tags);
  if (tags.length > 0) host.tags = tags;
  const snippet = form.startupSnippet.trim();
  if (snippet) host.startupSnippet = snippet;
  if (form.agentForwarding) host.agentForwarding = true;
  const env = form.environmentVariables.filter((row) => ENV_KEY.test(row.key));
  if (env.length > 0) host.environmentVariables = env.map(({ key, value }) => ({ key, value }));

  const credentials: Credentials = {};
  if (form.authType === 'password' && form.password) credentials.password = form.password;
  if (form.authType === 'key' && form.passphrase) credentials.passphrase = form.passphrase;
  return { host, credentials };
}

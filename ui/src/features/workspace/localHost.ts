import { LOCALHOST_HOST_ID } from '../../model/localHost';
import type { Host } from '../../types/records';

export function createDefaultLocalhostHost(): Host {
  return { id: LOCALHOST_HOST_ID, name: 'Localhost', hostname: '127.0.0.1', port: 22, username: '', authType: 'local' };
}

/**
 * The list with the built-in host first, unless it is stored already. Only its id counts: new
 * tabs open it by id, so a user's own host on this machine never stands in for it.
 */
export function mergeLocalhostIntoHosts(hosts: Host[]): { hosts: Host[]; changed: boolean } {
  const hasBuiltIn = hosts.some((host) => host.id === LOCALHOST_HOST_ID);
  return hasBuiltIn ? { hosts, changed: false } : { hosts: [createDefaultLocalhostHost(), ...hosts], changed: true };
}

/** The built-in host's blank user name filled with the local one; null when nothing changes. */
export function withLocalUsername(hosts: Host[], localUsername: string): Host[] | null {
  const name = localUsername.trim();
  const index = hosts.findIndex((host) => host.id === LOCALHOST_HOST_ID);
  if (!name || index < 0 || hosts[index].username?.trim()) return null;
  return hosts.map((host, i) => (i === index ? { ...host, username: name } : host));
}

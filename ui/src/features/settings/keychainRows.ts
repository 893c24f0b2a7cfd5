import type { Host } from '../../types/records';

export interface KeychainRow {
  hostId: string;
  name: string;
  hostname: string;
  hasPassword: boolean;
  hasPassphrase: boolean;
}

function nonEmptyText(value: unknown): boolean {
  return typeof value === 'string' && value !== '';
}

/**
 * The hosts with a stored password or passphrase, in list order. The store is asked one host
 * after the other; a host whose entry cannot be read (or is not an object) is left out.
 */
export async function buildKeychainRows(hosts: readonly Host[], readCredentials: (hostId: string) => Promise<unknown>): Promise<KeychainRow[]> {
  const rows: KeychainRow[] = [];
  for (const host of hosts) {
    let stored: unknown;
    try {
      stored = await readCredentials(host.id);
    } catch {
      continue;
    }
    if (typeof stored !== 'object' || stored === null) continue;
    const { password, passphrase } = stored as Record<string, unknown>;
    const row = { hostId: host.id, name: host.name, hostname: host.hostname, hasPassword: nonEmptyText(password), hasPassphrase: nonEmptyText(passphrase) };
    if (row.hasPassword || row.hasPassphrase) rows.push(row);
  }
  return rows;
}

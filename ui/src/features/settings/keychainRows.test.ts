import { describe, expect, it } from 'vitest';
import type { Host } from '../../types/records';
import { buildKeychainRows } from './keychainRows';

const host = (id: string): Host => ({ id, name: `name-${id}`, hostname: `${id}.example`, port: 22, username: 'u', authType: 'password' });

describe('the keychain list', () => {
  it('keeps the hosts with a non-empty password or passphrase, in list order, asking one host at a time', async () => {
    const stored: Record<string, unknown> = {
      pw: { password: 'x', passphrase: '' },
      phrase: { passphrase: 'y' },
      both: { password: 'x', passphrase: 'y' },
      cleared: {},
      empty: { password: '' },
      text: 'a JSON string',
      none: null,
      number: 7,
    };
    const asked: string[] = [];
    let inFlight = 0;
    const read = async (id: string) => {
      asked.push(id);
      inFlight++;
      expect(inFlight).toBe(1);
      await Promise.resolve();
      inFlight--;
      if (id === 'broken') throw new Error('parse creds for broken: unexpected end');
      return stored[id] ?? null;
    };
    const ids = ['text', 'pw', 'cleared', 'broken', 'phrase', 'none', 'both', 'empty', 'number'];
    const rows = await buildKeychainRows(ids.map(host), read);
    expect(asked).toEqual(ids);
    expect(rows).toEqual([
      { hostId: 'pw', name: 'name-pw', hostname: 'pw.example', hasPassword: true, hasPassphrase: false },
      { hostId: 'phrase', name: 'name-phrase', hostname: 'phrase.example', hasPassword: false, hasPassphrase: true },
      { hostId: 'both', name: 'name-both', hostname: 'both.example', hasPassword: true, hasPassphrase: true },
    ]);
  });

  it('is empty without hosts', async () => {
    expect(await buildKeychainRows([], async () => ({ password: 'x' }))).toEqual([]);
  });
});

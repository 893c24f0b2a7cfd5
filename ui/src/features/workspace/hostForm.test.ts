import { describe, expect, it } from 'vitest';
import { LOCALHOST_HOST_ID } from '../../model/localHost';
import {
  buildHostFromForm,
  emptyHostForm,
  hostFormFrom,
  isLocalLooking,
  NAME_REQUIRED_MESSAGE,
  parsePort,
  parseTags,
  PORT_RANGE_MESSAGE,
  USERNAME_REQUIRED_MESSAGE,
  type HostFormValues,
} from './hostForm';

const form = (fields: Partial<HostFormValues>): HostFormValues => ({
  ...emptyHostForm(),
  name: 'web',
  hostname: 'web.lan',
  username: 'ops',
  ...fields,
});

describe('host editor parsing', () => {
  it.each([
    ['2222x', 2222],
    ['  +2200', 2200],
    ['abc', 22],
    ['', 22],
    ['0', 22],
    ['65535', 65535],
    ['65536', null],
    ['-1', null],
    ['99999', null],
  ])('port %j gives %j', (text, port) => {
    expect(parsePort(text)).toBe(port);
  });

  it('splits tags at commas and drops the empty ones', () => {
    expect(parseTags(',web, ,prod')).toEqual(['web', 'prod']);
  });

  it.each([
    [null, ' LocalHost ', true],
    [null, '127.0.0.1', true],
    [LOCALHOST_HOST_ID, 'box.lan', true],
    ['h1', 'box.lan', false],
  ])('host %j at %j looks local: %j', (id, hostname, local) => {
    expect(isLocalLooking(id, hostname)).toBe(local);
  });
});

describe('buildHostFromForm', () => {
  it.each([
    ['no label', form({ name: '  ' }), NAME_REQUIRED_MESSAGE],
    ['no host name', form({ hostname: '' }), NAME_REQUIRED_MESSAGE],
    ['no user for SSH', form({ username: ' ' }), USERNAME_REQUIRED_MESSAGE],
    ['a port past 65535', form({ port: '70000' }), PORT_RANGE_MESSAGE],
    ['a negative port', form({ port: '-22' }), PORT_RANGE_MESSAGE],
  ])('refuses %s', (_case, values, error) => {
    expect(buildHostFromForm(values, null)).toEqual({ error });
  });

  it('builds a trimmed record with only the fields that hold something', () => {
    const result = buildHostFromForm(
      form({
        name: ' web ',
        port: '2222',
        authType: 'key',
        privateKeyPath: '/home/me/.ssh/id_ed25519',
        passphrase: 'secret',
        password: 'ignored for keys',
        tags: 'web, prod',
        environmentVariables: [
          { key: '1ABC', value: 'x' },
          { key: 'MY-VAR', value: 'y' },
          { key: '_X1', value: 'z' },
        ],
      }),
      { id: 'kept', name: 'old', hostname: 'old', port: 22, username: 'ops', authType: 'password' },
    );
    expect(result).toEqual({
      host: {
        id: 'kept',
        name: 'web',
        hostname: 'web.lan',
        port: 2222,
        username: 'ops',
        authType: 'key',
        privateKeyPath: '/home/me/.ssh/id_ed25519',
        tags: ['web', 'prod'],
        environmentVariables: [{ key: '_X1', value: 'z' }],
      },
      credentials: { passphrase: 'secret' },
    });
  });

  it('an empty password stores empty credentials, and a local host needs no user', () => {
    expect(buildHostFromForm(form({ password: '' }), null)).toMatchObject({ credentials: {} });
    expect(buildHostFromForm(form({ authType: 'local', username: '', port: 'bad' }), null)).toMatchObject({
      host: { authType: 'local', username: '', port: 22 },
    });
  });

  it('the form reads a stored host back as it was saved', () => {
    const values = form({ port: '2022', tags: 'a, b', password: 'pw', agentForwarding: true });
    const built = buildHostFromForm(values, null);
    if ('error' in built) throw new Error(built.error);
    expect(hostFormFrom(built.host, built.credentials)).toEqual(values);
  });
});

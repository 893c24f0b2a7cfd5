// The real account service for tests of its clients: the built binary on a free loopback port
// with its own SQLite file, users registered through its HTTP API.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { AccountStatus } from '../types/api';

// Vitest runs in ui/, the release tree is beside it.
const serviceBinary = process.env.VANTREL_ACCOUNT_SERVICE ?? resolve(process.cwd(), '..', 'build', 'release', 'service', 'vantrel-account-service');

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

/** A registered user and the account commands' answers as the backend gives them for it. */
export interface ServiceUser {
  username: string;
  token: string;
  /** The backend's WebSocket address for this user: the token in the query, escaped as it does. */
  wsUrl(): Promise<string | null>;
  status(): Promise<AccountStatus>;
  /** Signs out at the service, as the backend's sign-out does; afterwards no address. */
  logout(): Promise<unknown>;
  logouts: number;
}

export interface AccountService {
  port: number;
  baseUrl: string;
  register(username: string): Promise<ServiceUser>;
  stop(): Promise<void>;
}

function escapeToken(token: string): string {
  return token.replaceAll('+', '%2B').replaceAll('/', '%2F').replaceAll('=', '%3D');
}

async function waitForListening(child: ChildProcess): Promise<void> {
  let log = '';
  await new Promise<void>((resolve, reject) => {
    child.stderr?.on('data', (data: Buffer) => {
      log += data.toString();
      if (log.includes('listening on port')) resolve();
    });
    child.once('exit', (code) => reject(new Error(`the account service ended (${code}): ${log}`)));
  });
}

export async function startAccountService(): Promise<AccountService> {
  if (!existsSync(serviceBinary)) throw new Error(`no account service at ${serviceBinary}: build it first (scripts/build)`);
  const folder = mkdtempSync(join(tmpdir(), 'vantrel-collab-service-'));
  const port = await freePort();
  const child = spawn(
    serviceBinary,
    ['--listen', `127.0.0.1:${port}`, '--database', join(folder, 'account.db'), '--outbox', join(folder, 'outbox.jsonl'), '--threads', '2'],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  await waitForListening(child);
  const baseUrl = `http://127.0.0.1:${port}/account-api`;

  const post = async (path: string, body: unknown, token?: string) => {
    const response = await fetch(`${baseUrl}${path}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify(body),
    });
    return { status: response.status, body: (await response.json().catch(() => ({}))) as Record<string, unknown> };
  };

  return {
    port,
    baseUrl,
    register: async (username) => {
      const reply = await post('/api/auth/register', { email: `${username}@example.com`, password: 'correct horse battery', username });
      if (reply.status !== 200 || typeof reply.body.token !== 'string') throw new Error(`registration of ${username} failed: ${JSON.stringify(reply.body)}`);
      const token = reply.body.token;
      let signedIn = true;
      const user: ServiceUser = {
        username,
        token,
        wsUrl: async () => (signedIn ? `ws://127.0.0.1:${port}/account-api/ws?token=${escapeToken(token)}` : null),
        status: async () => ({ loggedIn: signedIn, email: signedIn ? `${username}@example.com` : null, username: signedIn ? username : null, apiBaseUrl: baseUrl }),
        logout: async () => {
          user.logouts += 1;
          signedIn = false;
          return { ok: true };
        },
        logouts: 0,
      };
      return user;
    },
    stop: async () => {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

/** Revokes a token at the service, as a sign-out on another device does. */
export async function revokeToken(service: AccountService, token: string): Promise<number> {
  const response = await fetch(`${service.baseUrl}/api/auth/logout`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
    body: '{}',
  });
  return response.status;
}

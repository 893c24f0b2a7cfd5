// A loopback TCP relay in front of a real server, so a test can cut connections and refuse or
// hold new ones, as a network does.
import { createServer, connect, type Socket } from 'node:net';

export type ProxyMode = 'pass' | 'refuse' | 'hold';

export interface TcpProxy {
  port: number;
  mode: ProxyMode;
  /** Connections accepted so far. */
  accepted: number;
  cutAll(): void;
  close(): Promise<void>;
}

export async function startTcpProxy(targetPort: number): Promise<TcpProxy> {
  const open = new Set<Socket>();
  const proxy: TcpProxy = {
    port: 0,
    mode: 'pass',
    accepted: 0,
    cutAll: () => {
      for (const socket of open) socket.destroy();
      open.clear();
    },
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
  const server = createServer((client) => {
    proxy.accepted += 1;
    if (proxy.mode === 'refuse') {
      client.destroy();
      return;
    }
    open.add(client);
    client.on('close', () => open.delete(client));
    client.on('error', () => client.destroy());
    if (proxy.mode === 'hold') return;
    const upstream = connect(targetPort, '127.0.0.1');
    open.add(upstream);
    upstream.on('close', () => {
      open.delete(upstream);
      client.destroy();
    });
    upstream.on('error', () => upstream.destroy());
    client.on('close', () => upstream.destroy());
    client.pipe(upstream);
    upstream.pipe(client);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()));
  const address = server.address();
  proxy.port = typeof address === 'object' && address ? address.port : 0;
  return proxy;
}

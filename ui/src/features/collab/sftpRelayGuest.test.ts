// The guest's waits and pacing, on a link that records what leaves and a clock the test moves.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SftpRelayGuest } from './sftpRelayGuest';
import { RPC_CHUNK } from './sftpRelayRules';

type Sent = { op: string; reqId: string; args: Record<string, unknown> };

function relay() {
  const sent: Sent[] = [];
  const link = { open: true, isOpen: () => link.open, send: (frame: Sent) => void sent.push(frame) };
  let id = 0;
  const guest = new SftpRelayGuest(link, () => `rpc-${(id += 1)}`);
  const result = (fields: Record<string, unknown>) => guest.receive({ type: 'sftp-rpc-result', reqId: `rpc-${id}`, ...fields });
  return { guest, sent, link, result };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

describe('SftpRelayGuest', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('answers the host\'s result or error, ignores results nobody waits for, and gives up after 30 s', async () => {
    const { guest, result } = relay();
    const listed = guest.rpc('s', 'list', { remotePath: '/' });
    guest.receive({ type: 'sftp-rpc-result', reqId: 'rpc-other', result: { files: [] } });
    result({ result: { files: [{ name: 'a' }] } });
    await expect(listed).resolves.toEqual({ files: [{ name: 'a' }] });
    const refused = guest.rpc('s', 'mkdir', { remotePath: '/x' });
    result({ error: 'Not permitted' });
    await expect(refused).resolves.toEqual({ error: 'Not permitted' });
    const silent = guest.rpc('s', 'list', { remotePath: '/' });
    await vi.advanceTimersByTimeAsync(30000);
    await expect(silent).resolves.toEqual({ error: 'Operation timed out' });
  });

  it('answers "Not connected to the session" without a socket', async () => {
    const { guest, link, sent } = relay();
    link.open = false;
    await expect(guest.rpc('s', 'list', {})).resolves.toEqual({ error: 'Not connected to the session' });
    await expect(guest.download('s', '/f')).resolves.toEqual({ error: 'Not connected to the session' });
    await expect(guest.upload('s', '/f', '')).resolves.toEqual({ error: 'Not connected to the session' });
    expect(sent).toEqual([]);
  });

  it('sends 100 pieces without a pause and waits 1050 ms before the 101st', async () => {
    const { guest, sent, result } = relay();
    const hundred = guest.upload('s', '/f', 'A'.repeat(100 * RPC_CHUNK));
    await flush();
    expect(sent).toHaveLength(100);
    result({ result: { ok: true } });
    await expect(hundred).resolves.toEqual({ ok: true });

    sent.length = 0;
    const progress: number[] = [];
    const more = guest.upload('s', '/f', 'A'.repeat(100 * RPC_CHUNK + 4), (done) => progress.push(done));
    await flush();
    expect(sent).toHaveLength(100);
    await vi.advanceTimersByTimeAsync(1049);
    expect(sent).toHaveLength(100);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent.map((f) => f.args.seq)).toEqual(Array.from({ length: 101 }, (_, i) => i));
    expect(sent.every((f) => f.args.total === 101 && f.reqId === sent[0].reqId)).toBe(true);
    expect(progress.at(-1)).toBe(101);
    result({});
    await expect(more).resolves.toEqual({ ok: true });
  });

  it('ends an upload whose socket closed, and one the host never answers after 60 s', async () => {
    const { guest, link } = relay();
    const cut = guest.upload('s', '/f', 'A'.repeat(101 * RPC_CHUNK));
    await flush();
    link.open = false;
    await vi.advanceTimersByTimeAsync(1050);
    await expect(cut).resolves.toEqual({ error: 'Connection lost during upload' });
    link.open = true;
    const unanswered = guest.upload('s', '/f', 'AAAA');
    await vi.advanceTimersByTimeAsync(59999);
    let settled = false;
    void unanswered.then(() => (settled = true));
    await flush();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(unanswered).resolves.toEqual({ error: 'Operation timed out' });
  });

  it('takes a download only whole: every piece, and as many bytes as the host read', async () => {
    const { guest, result } = relay();
    const progress: Array<[number, number]> = [];
    const whole = guest.download('s', '/f', (done, total) => progress.push([done, total]));
    result({ chunk: 'AAEC', seq: 0, total: 2 });
    result({ chunk: 'Aw==', seq: 1, total: 2 });
    result({ done: true, result: { size: 4 } });
    await expect(whole).resolves.toEqual({ base64: 'AAECAw==' });
    expect(progress).toEqual([[1, 2], [2, 2]]);

    for (const [pieces, size] of [[[0], 4], [[0, 1], 5]] as const) {
      const broken = guest.download('s', '/f');
      for (const seq of pieces) result({ chunk: seq === 0 ? 'AAEC' : 'Aw==', seq, total: 2 });
      result({ done: true, result: { size } });
      await expect(broken).resolves.toEqual({ error: 'Download incomplete' });
    }
    const failed = guest.download('s', '/f');
    result({ done: true, error: 'No such file: /f' });
    await expect(failed).resolves.toEqual({ error: 'No such file: /f' });
  });

  it('gives a download up 120 s after its last piece', async () => {
    const { guest, result } = relay();
    const slow = guest.download('s', '/f');
    await vi.advanceTimersByTimeAsync(119999);
    result({ chunk: 'AAAA', seq: 0, total: 2 });
    await vi.advanceTimersByTimeAsync(119999);
    let settled = false;
    void slow.then(() => (settled = true));
    await flush();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(slow).resolves.toEqual({ error: 'Download timed out' });
  });

  it('ends every waiting request when the session ends', async () => {
    const { guest } = relay();
    const waiting = [guest.rpc('s', 'list', {}), guest.download('s', '/f'), guest.upload('s', '/f', 'AAAA')];
    await flush();
    guest.endAll('Session ended');
    expect(await Promise.all(waiting)).toEqual([{ error: 'Session ended' }, { error: 'Session ended' }, { error: 'Session ended' }]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

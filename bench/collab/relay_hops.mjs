// Where a relay transfer's time goes, hop by hop: each window's client gets its socket and its
// SFTP commands wrapped so that every frame handed to the socket, every frame taken from it
// (with the time its handler held the page) and every command is stamped in the page's
// wall-clock milliseconds, which both windows of one machine share.

// Page script: `tracedDeps(sftp)` gives the socket and SFTP deps of a traced client and keeps
// the stamps in `window.__relayTrace`.
export const TRACING = `
  const stamp = () => performance.timeOrigin + performance.now();
  const trace = (window.__relayTrace ??= []);
  // The service writes a frame's keys in order, so "type" may come last.
  const frameType = (text) => /"type":"([^"]*)"/.exec(text)?.[1] ?? '?';
  const tracedSocket = (address, handlers) => {
    const socket = entry.openWindowSocket(address, {
      ...handlers,
      text: (data) => {
        const at = stamp();
        handlers.text(data);
        trace.push({ hop: 'in', at, held: stamp() - at, type: frameType(data), chars: data.length });
      },
    });
    return {
      get readyState() { return socket.readyState; },
      get bufferedAmount() { return socket.bufferedAmount; },
      send(text) {
        const buffered = socket.bufferedAmount;
        const at = stamp();
        socket.send(text);
        trace.push({ hop: 'out', at, held: stamp() - at, type: frameType(text), chars: text.length, buffered });
      },
      close: (code, reason) => socket.close(code, reason),
    };
  };
  const tracedSftp = (sftp) => new Proxy(sftp, {
    get: (target, name) => {
      const command = target[name];
      if (typeof command !== 'function') return command;
      return async (...callArgs) => {
        const at = stamp();
        try {
          return await command.apply(target, callArgs);
        } finally {
          trace.push({ hop: 'command', name, at, held: stamp() - at });
        }
      };
    },
  });`;

const span = (items) => (items.length === 0 ? 0 : items.at(-1).at + items.at(-1).held - items[0].at);
const sum = (items) => items.reduce((total, item) => total + item.held, 0);
const ms = (value) => `${value.toFixed(0)} ms`;

// What a trace holds of one transfer: its stamps between `started` and `ended`.
function during(trace, started, ended) {
  const within = trace.filter((item) => item.at >= started && item.at <= ended);
  return {
    frames: (hop, type) => within.filter((item) => item.hop === hop && item.type === type),
    command: (name) => within.filter((item) => item.hop === "command" && item.name === name),
  };
}

// The hops of an upload that started at `started` (guest's clock) and ended at `ended`.
export function uploadHops({ guest, host, started, ended }) {
  const onGuest = during(guest, started, ended);
  const onHost = during(host, started, ended);
  const sent = onGuest.frames("out", "sftp-rpc");
  const received = onHost.frames("in", "sftp-rpc");
  const write = onHost.command("writeFileBase64").at(-1);
  const resolves = onHost.command("resolvePath");
  const reply = onHost.frames("out", "sftp-rpc-result").at(-1);
  const gaps = sent.slice(1).map((item, index) => item.at - (sent[index].at + sent[index].held)).filter((gap) => gap >= 2);
  return [
    ["guest: call to its first frame on the socket", ms(sent[0].at - started)],
    [`guest: ${sent.length} frames onto the socket (time in send())`, `${ms(span(sent))} (${ms(sum(sent))})`],
    ["  gaps of 2 ms or more between frames (the sender waiting)", `${gaps.length}, ${ms(gaps.reduce((total, gap) => total + gap, 0))}`],
    ["  largest bufferedAmount seen before a send", `${(Math.max(...sent.map((item) => item.buffered)) / 1024).toFixed(0)} KiB`],
    ["service: guest's first send to the host's first frame", ms(received[0].at - sent[0].at)],
    ["service: guest's last send to the host's last frame", ms(received.at(-1).at - sent.at(-1).at)],
    [`host: ${received.length} frames taken (time its handler held the page)`, `${ms(span(received))} (${ms(sum(received))})`],
    ["host: last frame to the write's start", ms((write?.at ?? NaN) - received.at(-1).at)],
    ["  of it the path checks (resolvePath)", `${resolves.length} calls, ${ms(sum(resolves))}`],
    ["host: sftp_write_file_base64", ms(write?.held ?? NaN)],
    ["host: reply to the guest's receipt", ms(ended - (reply?.at ?? NaN))],
    ["total", ms(ended - started)],
  ];
}

// The hops of a download that started at `started` (guest's clock) and ended at `ended`.
export function downloadHops({ guest, host, started, ended }) {
  const onGuest = during(guest, started, ended);
  const onHost = during(host, started, ended);
  const read = onHost.command("readFileBase64").at(-1);
  const sent = onHost.frames("out", "sftp-rpc-result");
  const received = onGuest.frames("in", "sftp-rpc-result");
  return [
    ["host: sftp_read_file_base64", ms(read?.held ?? NaN)],
    ["host: read's end to its first frame on the socket", ms(sent[0].at - ((read?.at ?? NaN) + (read?.held ?? NaN)))],
    [`host: ${sent.length} frames onto the socket (time in send())`, `${ms(span(sent))} (${ms(sum(sent))})`],
    ["service: host's first send to the guest's first frame", ms(received[0].at - sent[0].at)],
    [`guest: ${received.length} frames taken (time its handler held the page)`, `${ms(span(received))} (${ms(sum(received))})`],
    ["guest: last frame to the whole text", ms(ended - (received.at(-1).at + received.at(-1).held))],
    ["total", ms(ended - started)],
  ];
}

export function printHops(title, rows) {
  console.log(title);
  const width = Math.max(...rows.map(([name]) => name.length));
  for (const [name, value] of rows) console.log(`  ${name.padEnd(width)}  ${value}`);
}

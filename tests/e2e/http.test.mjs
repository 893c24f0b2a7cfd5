// The shell's http module streams a loopback server's response into the page, and the page's
// client over it (lib/http, with lib/sse reading event streams) in the real window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { appForTests } from "./harness.mjs";
import { installPageModule } from "./page_module.mjs";

let server, port;
// Per path: settles when a request for it has come, and when the client ends its connection.
const requests = new Map();
function requestFor(path) {
  if (!requests.has(path)) {
    const entry = {};
    entry.arrived = new Promise((r) => (entry.arrive = r));
    entry.closed = new Promise((r) => (entry.close = r));
    requests.set(path, entry);
  }
  return requests.get(path);
}
// The bound only ends a wait for a close that never comes.
const connectionClosed = (path) => Promise.race([requestFor(path).closed, new Promise((r) => setTimeout(() => r(false), 30000))]);
// The rest of /held and /stream is written once /release is asked for, so that a test sees
// the first piece arrive alone whatever the machine's load.
const held = [];
// An event stream with CRLF line ends, a comment and a two-line data field.
const eventStream = ": open\r\nevent: delta\r\ndata: Grüße\r\n\r\ndata: one\r\ndata: two\r\n\r\n";

before(async () => {
  server = http.createServer((request, response) => {
    requestFor(request.url).arrive(true);
    request.socket.on("close", () => requestFor(request.url).close(true));
    if (request.url === "/silent") return;
    if (request.url === "/moved") {
      response.writeHead(302, { location: "/plain" });
      response.end("moved");
      return;
    }
    if (request.url === "/held") {
      response.writeHead(200, { "content-type": "text/event-stream" });
      response.write(eventStream.slice(0, 30));
      held.push(() => response.end(eventStream.slice(30)));
      return;
    }
    if (request.url === "/release") {
      held.splice(0).forEach((release) => release());
      response.end("released");
      return;
    }
    if (request.url === "/echo") {
      const parts = [];
      request.on("data", (part) => parts.push(part));
      request.on("end", () => response.end(JSON.stringify({ method: request.method, type: request.headers["content-type"], body: Buffer.concat(parts).toString() })));
      return;
    }
    if (request.url === "/endless" || request.url === "/endless-read") {
      response.writeHead(200, { "content-type": "text/plain" });
      response.write("first ");
      return;
    }
    if (request.url === "/plain") {
      response.end("plain body");
      return;
    }
    response.writeHead(200, { "content-type": "text/plain", "x-test": "yes" });
    response.write("first ");
    held.push(() => response.end("second"));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  port = server.address().port;
});
after(async () => {
  server?.close();
});
const env = appForTests();

test("fetch, send and read the body in chunks", async () => {
  const result = await env.app.run(`
    const ipc = window.__VANTREL_IPC__;
    const rid = await ipc.invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url: args[0], headers: [] } });
    const response = await ipc.invoke('plugin:http|fetch_send', { rid });
    const chunks = [];
    for (;;) {
      const chunk = await ipc.invoke('plugin:http|fetch_read_body', { rid: response.rid });
      if (chunk.data) chunks.push(atob(chunk.data));
      if (chunk.done) break;
      if (chunks.length === 1) {
        const release = await ipc.invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url: args[1], headers: [] } });
        await ipc.invoke('plugin:http|fetch_send', { rid: release });
        while (!(await ipc.invoke('plugin:http|fetch_read_body', { rid: release })).done);
      }
    }
    const refused = await ipc.invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url: 'file:///etc/passwd', headers: [] } }).catch((e) => e);
    return { status: response.status, header: response.headers.find(([n]) => n.toLowerCase() === 'x-test')?.[1], chunks, refused };`, `http://127.0.0.1:${port}/stream`, `http://127.0.0.1:${port}/release`);
  assert.equal(result.status, 200);
  assert.equal(result.header, "yes");
  assert.equal(result.chunks.join(""), "first second");
  assert.deepEqual(result.chunks.slice(0, 1), ["first "]);
  assert.equal(result.refused, "url not allowed on the configured scope: file:///etc/passwd");
});

test("a reload stops the transfers the old page left open", async () => {
  const first = await env.app.run(`
    const ipc = window.__VANTREL_IPC__;
    const rid = await ipc.invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url: args[0], headers: [] } });
    const response = await ipc.invoke('plugin:http|fetch_send', { rid });
    const chunk = await ipc.invoke('plugin:http|fetch_read_body', { rid: response.rid });
    return atob(chunk.data);`, `http://127.0.0.1:${port}/endless`);
  assert.equal(first, "first ");
  await env.app.run("setTimeout(() => location.reload(), 0); return true;");
  assert.equal(await connectionClosed("/endless"), true);
});

async function installLibs() {
  await installPageModule(env.app, "src/lib/http.ts");
  await installPageModule(env.app, "src/lib/sse.ts");
}
const libs = `const { httpFetch } = window.__pageModules['src/lib/http.ts'];
  const { readSseStream } = window.__pageModules['src/lib/sse.ts'];`;

test("the page's client answers with the head, then reads an event stream as its pieces arrive", async () => {
  await installLibs();
  const result = await env.app.run(`${libs}
    const response = await httpFetch(args[0] + '/held');
    const reader = response.body.getReader();
    const first = (await reader.read()).value;
    // The server ends the body only when asked, so the first piece came alone.
    await (await httpFetch(args[0] + '/release')).text();
    let pending = [first];
    const body = new ReadableStream({
      async pull(c) {
        const next = pending.length ? { value: pending.shift(), done: false } : await reader.read();
        next.done ? c.close() : c.enqueue(next.value);
      },
    });
    const events = [];
    await readSseStream(body, (event) => events.push(event));
    const posted = await (await httpFetch(args[0] + '/echo', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"ü":1}' })).json();
    return { status: response.status, type: response.headers.get('content-type'), first: new TextDecoder().decode(first), events, posted };`, `http://127.0.0.1:${port}`);
  assert.equal(result.status, 200);
  assert.equal(result.type, "text/event-stream");
  assert.equal(result.first, eventStream.slice(0, 30));
  assert.deepEqual(result.events, [{ event: "delta", data: "Grüße" }, { event: "message", data: "one\ntwo" }]);
  assert.deepEqual(result.posted, { method: "POST", type: "application/json", body: '{"ü":1}' });
});

test("an abort of the page's client closes the server's connection, before and after the head", async () => {
  await installLibs();
  const result = await env.app.run(`${libs}
    const outcomes = {};
    const whileReading = new AbortController();
    const response = await httpFetch(args[0] + '/endless-read', { signal: whileReading.signal });
    const reader = response.body.getReader();
    await reader.read();
    const read = reader.read();
    whileReading.abort(new DOMException('stopped', 'AbortError'));
    outcomes.read = await read.then(() => 'read', (e) => e.name);
    const whileWaiting = new AbortController();
    window.__abortHead = () => whileWaiting.abort(new DOMException('stopped', 'AbortError'));
    window.__head = httpFetch(args[0] + '/silent', { signal: whileWaiting.signal }).then(() => 'answered', (e) => e.name);
    return outcomes;`, `http://127.0.0.1:${port}`);
  // Stopped while the server holds the request and has not answered.
  await requestFor("/silent").arrived;
  result.head = await env.app.run("window.__abortHead(); return await window.__head;");
  assert.deepEqual(result, { read: "AbortError", head: "AbortError" });
  assert.equal(await connectionClosed("/endless-read"), true);
  assert.equal(await connectionClosed("/silent"), true);
});

test("the page's client hands a redirect back unless asked to follow it", async () => {
  await installLibs();
  const result = await env.app.run(`${libs}
    const manual = await httpFetch(args[0] + '/moved');
    const followed = await httpFetch(args[0] + '/moved', { redirect: 'follow' });
    return { manual: [manual.status, manual.headers.get('location'), await manual.text()], followed: [followed.status, followed.url, await followed.text()] };`, `http://127.0.0.1:${port}`);
  assert.deepEqual(result.manual, [302, "/plain", "moved"]);
  assert.deepEqual(result.followed, [200, `http://127.0.0.1:${port}/plain`, "plain body"]);
});

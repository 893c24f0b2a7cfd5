// The shell's http module streams a loopback server's response into the page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { appForTests } from "./harness.mjs";

let server, port;
// Settles when the client ends the response that never ends.
let endlessClosedBy;
const endlessClosed = new Promise((resolve) => (endlessClosedBy = resolve));
before(async () => {
  server = http.createServer((request, response) => {
    if (request.url === "/endless") {
      response.writeHead(200, { "content-type": "text/plain" });
      response.write("first ");
      request.socket.on("close", () => endlessClosedBy(true));
      return;
    }
    response.writeHead(200, { "content-type": "text/plain", "x-test": "yes" });
    response.write("first ");
    setTimeout(() => response.end("second"), 300);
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
    }
    const refused = await ipc.invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url: 'file:///etc/passwd', headers: [] } }).catch((e) => e);
    return { status: response.status, header: response.headers.find(([n]) => n.toLowerCase() === 'x-test')?.[1], chunks, refused };`, `http://127.0.0.1:${port}/stream`);
  assert.equal(result.status, 200);
  assert.equal(result.header, "yes");
  assert.equal(result.chunks.join(""), "first second");
  assert.ok(result.chunks.length >= 2, JSON.stringify(result.chunks));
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
  const closed = await Promise.race([endlessClosed, new Promise((r) => setTimeout(() => r(false), 10000))]);
  assert.equal(closed, true);
});

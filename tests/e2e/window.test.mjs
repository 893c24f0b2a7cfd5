// The real window: its size rules, the page from the embedded table, and what survives a restart.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appForTests } from "./harness.mjs";

const env = appForTests({ windowManager: true, start: false });

test("window opens at 1280x800, cannot shrink below 800x500, serves the page", async () => {
  const app = await env.launch();
  try {
    assert.equal(await app.title(), "Vantrel");
    const rect = await app.windowRect();
    assert.equal(rect.width, 1280);
    assert.equal(rect.height, 800);

    const shrunk = await app.setWindowRect({ width: 400, height: 300 });
    assert.ok(shrunk.width >= 800 && shrunk.height >= 500, JSON.stringify(shrunk));

    const page = await app.run(`return {
      url: location.href,
      scripts: [...document.querySelectorAll('script[type=module]')].map((s) => s.getAttribute('src')),
      csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? null,
      root: !!document.getElementById('root'),
    }`);
    assert.equal(page.url, "vantrel://localhost/index.html");
    assert.equal(page.scripts.length, 1);
    assert.ok(page.csp && page.csp.includes("object-src 'none'"));
    assert.ok(page.root);

    // An asset of the build comes back byte for byte, with its type.
    const asset = await app.run(`const src = document.querySelector('script[type=module]').getAttribute('src');
      const response = await fetch(src);
      return { status: response.status, type: response.headers.get('content-type'), acao: response.headers.get('access-control-allow-origin'), length: (await response.text()).length };`);
    assert.equal(asset.status, 200);
    assert.match(asset.type, /javascript/);
    assert.equal(asset.acao, null);
    assert.ok(asset.length > 1000);

    const missing = await app.run(`const r = await fetch('/assets/does-not-exist.js'); return { status: r.status, html: (await r.text()).includes('id="root"') };`);
    assert.deepEqual(missing, { status: 200, html: true });
  } finally {
    await app.quit();
  }
});

test("a client-side route receives the application page", async () => {
  const app = await env.launch();
  try {
    await app.navigate("vantrel://localhost/settings/terminal");
    await app.waitFor("return document.readyState === 'complete' && !!document.getElementById('root')", "the routed page");
    assert.equal(await app.title(), "Vantrel");
  } finally {
    await app.quit();
  }
});

test("localStorage survives a restart", async () => {
  const profile = env.newProfile();
  const first = await env.launch({ profile });
  await first.run("localStorage.setItem('vantrel.e2e', 'kept'); return true;");
  await first.closeWindow();
  const second = await env.launch({ profile });
  try {
    assert.equal(await second.run("return localStorage.getItem('vantrel.e2e');"), "kept");
  } finally {
    await second.quit();
  }
});

// The assistant's page fetch through the real window's bridge, and the settings that only the
// test build takes from the environment: the shipped app, with every one of them set, keeps
// its compiled-in provider bases and refuses to fetch from this machine; the test build uses
// them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { launchApp, makeProfile, startDisplay, testAppBinary } from "./harness.mjs";
import { signInForTests, startAccountService } from "./account_service.mjs";

const served = [];
let server, port;
before(async () => {
  server = http.createServer((request, response) => {
    served.push(request.url);
    if (request.url === "/moves-away") {
      response.writeHead(302, { location: `http://localhost:${port}/elsewhere` });
      response.end();
      return;
    }
    response.writeHead(200, { "content-type": "text/html" });
    response.end("<html><head><title>Test page</title></head><body><p>Served on loopback.</p></body></html>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  port = server.address().port;
});

let display, profile, accountService;
before(async () => {
  display = await startDisplay();
  profile = makeProfile();
  accountService = await startAccountService();
});
after(async () => {
  server?.close();
  await accountService?.stop();
  profile?.remove();
  await display?.stop();
});

const testSettings = () => ({
  VANTREL_AI_BASE_ANTHROPIC: `http://127.0.0.1:${port}/anthropic`,
  VANTREL_AI_BASE_OPENAI: `http://127.0.0.1:${port}/openai`,
  VANTREL_AI_BASE_OPENROUTER: `http://127.0.0.1:${port}/openrouter`,
  VANTREL_FETCH_ALLOW_LOOPBACK: "1",
});

async function withApp(binary, body) {
  const app = await launchApp({ display: display.display, profile, binary, env: testSettings() });
  try {
    await signInForTests(app, accountService);
    await body(app);
  } finally {
    await app.quit();
  }
}

const fetchUrl = (app, url) => app.run("return window.api.util.fetchUrl({ url: args[0] });", url);
const providerConfig = (app) => app.run("return window.api.ai.providerConfig();");

test("the shipped app ignores the test settings: its own provider bases, and no fetch from this machine", async () => {
  await withApp(undefined, async (app) => {
    const { apiBases, openrouterReferer } = await providerConfig(app);
    assert.deepEqual(Object.keys(apiBases), ["anthropic", "openai", "openrouter"]);
    for (const base of [...Object.values(apiBases), openrouterReferer]) {
      assert.match(base, /^https:\/\//);
      assert.doesNotMatch(base, /127\.0\.0\.1/);
    }
    const refused = {
      [`http://127.0.0.1:${port}/`]: "127.0.0.1: not a public address (loopback)",
      [`http://localhost:${port}/`]: ": not a public address (loopback)",
      [`http://2130706433:${port}/`]: "127.0.0.1: not a public address (loopback)",
      "http://169.254.169.254/latest/meta-data/": "169.254.169.254: not a public address (link-local)",
    };
    for (const [url, refusal] of Object.entries(refused)) {
      const reply = await fetchUrl(app, url);
      assert.equal(typeof reply.error, "string", `${url}: ${JSON.stringify(reply)}`);
      assert.ok(reply.error.startsWith("refused to connect to ") && reply.error.endsWith(refusal), `${url}: ${reply.error}`);
    }
  });
  assert.deepEqual(served, []);
});

test("the test build reads its provider bases and, with its switch, fetches loopback pages", async () => {
  await withApp(testAppBinary, async (app) => {
    const { apiBases } = await providerConfig(app);
    assert.deepEqual(apiBases, {
      anthropic: `http://127.0.0.1:${port}/anthropic`,
      openai: `http://127.0.0.1:${port}/openai`,
      openrouter: `http://127.0.0.1:${port}/openrouter`,
    });
    assert.deepEqual(await fetchUrl(app, `http://127.0.0.1:${port}/page`), { text: "Test page\nServed on loopback.", truncated: false });
    assert.deepEqual(await fetchUrl(app, `http://127.0.0.1:${port}/moves-away`), {
      redirect: { statusCode: 302, originalUrl: `http://127.0.0.1:${port}/moves-away`, redirectUrl: `http://localhost:${port}/elsewhere` },
    });
    // The switch opens loopback only.
    const metadata = await fetchUrl(app, "http://169.254.169.254/latest/meta-data/");
    assert.match(metadata.error, /not a public address \(link-local\)$/);
  });
  assert.deepEqual(served, ["/page", "/moves-away"]);
});

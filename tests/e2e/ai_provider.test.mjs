// The assistant's provider client and its settings in the real window, against a scripted
// provider and an MCP server on loopback: keys typed in the AI tab outlive a restart, the Agent
// tab tests an MCP server, a completion streams through the shell's http module and an abort
// closes its connection, and a key reaches only its own provider's address: never another
// address, the log file or local storage.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { appForTests, testAppBinary } from "./harness.mjs";
import { installPageModule } from "./page_module.mjs";
import { windowInput } from "./window_input.mjs";
import { startFakeProvider, textEvents, completionBody } from "../fakes/fake_provider.mjs";
import { startFakeMcp } from "../fakes/fake_mcp.mjs";

const KEY = "sk-e2e-typed-7f3a9c";
const STREAM_MODULE = "src/features/ai/providerStream.ts";

let openai, openrouter, mcp;
before(async () => {
  openai = await startFakeProvider({ basePath: "/openai" });
  openrouter = await startFakeProvider({ basePath: "/openrouter" });
  // A server that keeps sessions, as current ones do: it refuses every method before initialize.
  mcp = await startFakeMcp({ tools: [{ name: "uptime" }, { name: "disk_usage", description: "df -h" }], answer: "event-stream", sessions: true });
});
after(async () => {
  await openai?.close();
  await openrouter?.close();
  await mcp?.close();
});

const env = appForTests({ windowManager: true, start: false });
const input = windowInput(env);
let profile;

const launch = async () => {
  env.app = await env.launch({
    profile,
    binary: testAppBinary,
    env: { VANTREL_AI_BASE_OPENAI: openai.baseUrl, VANTREL_AI_BASE_OPENROUTER: openrouter.baseUrl, VANTREL_AI_BASE_ANTHROPIC: `${openrouter.origin}/anthropic` },
  });
  return env.app;
};

async function openSettingsTab(id) {
  await env.app.waitFor("return !!document.querySelector('.os-host-icon__card, .workspace-tabs__scroll');", "the workspace");
  input.activateWindow();
  input.keys("ctrl+comma");
  await env.app.waitFor(`return !!document.querySelector('.settings-v2 #settings-tab-${id}');`, "the settings");
  await env.app.click(`.settings-v2 #settings-tab-${id}`);
  await env.app.waitFor(`return !!document.querySelector('#settings-panel-${id}') && !document.querySelector('#settings-panel-${id} .settings-v2__loading');`, `the ${id} tab`);
}

async function clickButton(text, within = ".settings-v2") {
  const selector = await env.app.run(
    `const button = [...document.querySelectorAll(args[0] + ' button')].find((b) => b.textContent.trim() === args[1] && !b.disabled);
     if (!button) return null;
     button.scrollIntoView({ block: 'center' });
     button.dataset.e2eTarget = args[1];
     return '[data-e2e-target="' + args[1] + '"]';`,
    within, text,
  );
  assert.ok(selector, `a button "${text}"`);
  input.clickAt(await input.screenPoint(selector));
  await env.app.run("document.querySelectorAll('[data-e2e-target]').forEach((b) => delete b.dataset.e2eTarget); return true;");
}

test("a key typed in the AI tab is saved and comes back from the key store after a restart", async () => {
  profile = env.newProfile();
  await launch();
  await openSettingsTab("ai");
  await input.typeInto('input[aria-label="OpenAI API key"]', KEY);
  await clickButton("Save", ".ai-settings__provider:first-child");
  await env.app.waitFor("return document.querySelector('.ai-settings__saved')?.textContent === '✓ Saved';", "the Saved mark");
  await env.app.screenshot("ai-settings-key-saved");
  await env.app.quit();

  await launch();
  assert.deepEqual(await env.app.invoke("ai_keys_get", { provider: "openai" }), { ok: true, value: KEY });
  await openSettingsTab("ai");
  await env.app.waitFor(`return document.querySelector('input[aria-label="OpenAI API key"]').value === ${JSON.stringify(KEY)};`, "the stored key in its field");
});

test("the Agent tab adds an MCP server and its test shows the tools discovered", async () => {
  await openSettingsTab("agent");
  await clickButton("Add MCP Server");
  await input.typeInto('input[aria-label="Server name"]', "fixture-tools");
  await input.typeInto('input[aria-label="Server URL"]', mcp.url);
  await clickButton("Save");
  await env.app.waitFor("return [...document.querySelectorAll('.ai-settings__item-name')].some((n) => n.textContent === 'fixture-tools');", "the server's row");
  await clickButton("test");
  await env.app.waitFor("return document.querySelector('.ai-settings__result-ok')?.textContent === 'Connected — 2 tool(s) discovered';", "the test's result");
  await env.app.run("document.querySelector('.ai-settings__result-ok').scrollIntoView({ block: 'center' }); return true;");
  await env.app.screenshot("agent-settings-mcp-connected");
  const stored = await env.app.run("return JSON.parse(localStorage.getItem('vantrel.v2.agentSettings')).mcpServers;");
  assert.deepEqual(stored.map(({ name, url, enabled }) => ({ name, url, enabled })), [{ name: "fixture-tools", url: mcp.url, enabled: true }]);
  assert.deepEqual(mcp.requests.map((request) => request.body.method), ["initialize", "tools/list"]);
  assert.equal(mcp.requests[1].headers["mcp-session-id"], mcp.sessionId);
});

test("a permission mode pulled from another device waits in the Agent tab until the user applies it", async () => {
  const PULLED = "vantrel.account.pulledPermissionMode";
  const modeShown = "return document.querySelector('#settings-panel-agent select').value;";
  // No record stored yet reads as the default mode.
  const storedMode = "return JSON.parse(localStorage.getItem('vantrel.v2.agentSettings') ?? '{}').agentRuntime?.permissionMode ?? 'default';";
  const notice = "return !!document.querySelector('#settings-panel-agent .ai-settings__pulled-mode');";
  // The account pull leaves the key behind; the tab reads it when it opens.
  const holdAndReopen = async () => {
    await env.app.run(`localStorage.setItem(${JSON.stringify(PULLED)}, 'bypass_permissions'); return true;`);
    await openSettingsTab("ai");
    await openSettingsTab("agent");
    await env.app.waitFor(notice, "the pulled mode's notice");
    await env.app.run("document.querySelector('.ai-settings__pulled-mode').scrollIntoView({ block: 'center' }); return true;");
  };

  await holdAndReopen();
  await env.app.screenshot("agent-settings-pulled-mode");
  assert.match(await env.app.run("return document.querySelector('.ai-settings__pulled-mode').textContent;"), /another device ask for “Bypass all — run everything without confirmation” on this device/);
  await clickButton("Keep this device's mode");
  await env.app.waitFor(`return !(${notice.slice(7, -1)});`, "the notice to go");
  assert.equal(await env.app.run(modeShown), "default");
  assert.equal(await env.app.run(storedMode), "default");
  assert.equal(await env.app.run(`return localStorage.getItem(${JSON.stringify(PULLED)});`), null);

  await holdAndReopen();
  await clickButton("Apply on this device");
  await env.app.waitFor(`return !(${notice.slice(7, -1)}) && document.querySelector('#settings-panel-agent select').value === 'bypass_permissions';`, "the applied mode without the notice");
  await env.app.screenshot("agent-settings-pulled-mode-applied");
  assert.equal(await env.app.run(storedMode), "bypass_permissions");
  assert.equal(await env.app.run(`return localStorage.getItem(${JSON.stringify(PULLED)});`), null);
  const servers = await env.app.run("return JSON.parse(localStorage.getItem('vantrel.v2.agentSettings')).mcpServers.map((s) => s.name);");
  assert.deepEqual(servers, ["fixture-tools"], "applying the mode changed only the mode");
});

test("a completion streams through the http module, and an abort closes the provider's connection", async () => {
  await installPageModule(env.app, STREAM_MODULE);
  openai.requests.length = 0;
  openai.script({ events: textEvents(["Disk ", "is ", "fine"], { usage: { prompt_tokens: 9, completion_tokens: 3 } }), delayMs: 30 });
  const result = await env.app.run(
    `const { streamOpenAICompatOnce } = window.__pageModules[args[0]];
     const chunks = [];
     const step = await streamOpenAICompatOnce(args[1], 'gpt-4o', args[2], [{ role: 'user', content: 'disk?' }], [], [], (c) => chunks.push(c));
     return { chunks, step };`,
    STREAM_MODULE, openai.baseUrl, KEY,
  );
  assert.deepEqual(result, { chunks: ["Disk ", "is ", "fine"], step: { text: "Disk is fine", toolCalls: [], finishReason: "stop", inputTokens: 9, outputTokens: 3 } });
  assert.equal(openai.requests[0].headers.authorization, `Bearer ${KEY}`);

  openai.script({ events: textEvents(["first", "never"]), stallAfter: 1 });
  await env.app.run(
    `const { streamOpenAICompatOnce } = window.__pageModules[args[0]];
     window.__e2eAbort = new AbortController();
     window.__e2eChunks = [];
     window.__e2eStream = streamOpenAICompatOnce(args[1], 'gpt-4o', args[2], [], [], [], (c) => window.__e2eChunks.push(c), window.__e2eAbort.signal)
       .then(() => 'finished', (error) => error.name);
     return true;`,
    STREAM_MODULE, openai.baseUrl, KEY,
  );
  await env.app.waitFor("return window.__e2eChunks.length === 1;", "the first chunk");
  assert.equal(openai.requests[1].clientClosed, false);
  assert.equal(await env.app.run("window.__e2eAbort.abort(); return await window.__e2eStream;"), "AbortError");
  await openai.waitForClientClose(1);
  assert.equal(openai.requests.length, 2);
});

test("ai.fetch sends the stored key only to its provider's address and follows no redirect", async () => {
  openai.requests.length = 0;
  const aiFetch = (url, provider = "openai") => env.app.run("return window.api.ai.fetch({ provider: args[0], url: args[1], body: { model: 'gpt-4o-mini' } });", provider, url);
  openai.script({ body: completionBody("extracted") });
  assert.deepEqual(await aiFetch(`${openai.baseUrl}/chat/completions`), { data: completionBody("extracted") });
  assert.equal(openai.requests[0].headers.authorization, `Bearer ${KEY}`);

  const refused = await aiFetch(`${openrouter.baseUrl}/chat/completions`);
  assert.equal(refused.error, `Refused: the openai key is sent only to ${openai.baseUrl}/chat/completions`);
  openai.script({ status: 307, headers: { location: `${openrouter.baseUrl}/chat/completions` }, body: "moved" });
  assert.deepEqual(await aiFetch(`${openai.baseUrl}/chat/completions`), { error: "307: moved" });
  assert.deepEqual(openrouter.requests, []);
  assert.deepEqual(openai.requests.map((request) => request.path), ["/openai/chat/completions", "/openai/chat/completions"]);
});

test("the key is in neither the app's log file nor local storage", async () => {
  const logPath = (await env.app.invoke("util_log_path")).value;
  assert.ok(logPath, "the app's log file");
  const log = readFileSync(logPath, "utf8");
  assert.ok(log.length > 0);
  assert.ok(!log.includes(KEY), "the key is in the log file");
  assert.ok(!/authorization:\s*bearer/i.test(log), "an Authorization header is in the log file");
  const storage = await env.app.run("return JSON.stringify(Object.entries(localStorage));");
  assert.ok(!storage.includes(KEY), "the key is in local storage");
});

// The agent's file tools in the real window against the fixture sshd: the scripted provider on
// loopback asks for the calls, and the page answers each through the turn's tool runner. Beside
// them, a page fetch through the real bridge and a web search that opens a browser tab.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { mkdtempSync, rmSync, chmodSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests, testAppBinary } from "./harness.mjs";
import { installPageModule } from "./page_module.mjs";
import { startSshd, e2eUser, e2ePassword, sudoUser, sudoPasswordUser } from "./sshd.mjs";
import { startFakeProvider, textEvents, toolCallReply } from "../fakes/fake_provider.mjs";
import { ANSWERED_TURN } from "./agent_turn_page.mjs";

const AI = "src/features/ai/index.ts";
const SESSION = "files-host";
const env = appForTests({ start: false });
let fake, app, sshd, scratch, outside, pageServer, pageUrl;
before(async () => {
  sshd = await startSshd({ sudoUsers: true });
  scratch = mkdtempSync(join(tmpdir(), "vantrel-ai-files-"));
  outside = mkdtempSync(join(tmpdir(), "vantrel-ai-outside-"));
  chmodSync(scratch, 0o1777);
  writeFileSync(join(outside, "secret.txt"), "secret\n");
  chmodSync(outside, 0o755);
  pageServer = http.createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html" });
    response.end("<html><head><title>Notes</title></head><body><p>Served for the agent on loopback.</p></body></html>");
  });
  await new Promise((resolve) => pageServer.listen(0, "127.0.0.1", resolve));
  pageUrl = `http://127.0.0.1:${pageServer.address().port}/notes`;
  fake = await startFakeProvider();
  app = await env.launch({ binary: testAppBinary, env: { VANTREL_AI_BASE_OPENAI: fake.baseUrl, VANTREL_FETCH_ALLOW_LOOPBACK: "1" } });
  await app.run("await window.api.aiKeys.set('openai', 'sk-e2e-files-0123456789'); return true;");
  const args = { sessionId: SESSION, host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword };
  assert.deepEqual(await app.invoke("ssh_connect", { args }), { ok: true, value: { ok: true } });
  await installPageModule(app, AI);
});
after(async () => {
  await fake?.close();
  await sshd?.stop();
  pageServer?.close();
  for (const dir of [scratch, outside]) if (dir) rmSync(dir, { recursive: true, force: true });
});

// A command of the fixture's user on the host, outside the agent's turn.
const onHost = (command) => app.run(`return (await window.api.ssh.execTool({ sessionId: args[0], command: args[1], timeoutMs: 30000 })).stdout;`, SESSION, command);

// Runs one turn whose tool calls the page answers through one runner that may write and remove
// without a card; the browser tabs the tools open are kept in window.__opened.
const runTurn = `${ANSWERED_TURN}
  const ai = window.__pageModules[${JSON.stringify(AI)}];
  const [folder, conversationId] = args;
  window.__opened = [];
  const settings = () => ({ ...ai.defaultAgentSettings(), allowFileWrite: true, allowFileRemove: true });
  const runner = ai.createToolRunner({
    conversationId, agentMode: true, remoteHome: folder, settings,
    agentTarget: { sessionId: ${JSON.stringify(SESSION)}, hostLabel: 'fixture', cwdHint: folder },
    addCard: () => {}, openBrowserTab: (url) => window.__opened.push(url),
  });
  const { ended } = await startAnsweredTurn(runner, {
    conversationId, messages: [{ kind: 'user', content: 'work on the files' }], iterCap: 20, agentSessionId: ${JSON.stringify(SESSION)},
  });
  return { ended: await ended, opened: window.__opened };`;

/** Scripts the calls, runs the turn, and answers what the runner gave each call, by call id. */
async function turn(conversationId, calls) {
  fake.requests.length = 0;
  fake.script(...calls.map(([id, name, input]) => toolCallReply(id, name, input)), { events: textEvents(["done"]) });
  const outcome = await app.run(runTurn, scratch, conversationId);
  assert.equal(outcome.ended, "turn_complete");
  const outputs = Object.fromEntries(fake.requests.slice(1).map((request) => request.body.messages.at(-1)).map((message) => [message.tool_call_id, message.content]));
  return { outputs, opened: outcome.opened };
}

test("a 200 KB write goes in pieces and verifies; a new file takes the umask's mode", async () => {
  const path = join(scratch, "big.txt");
  const content = Array.from({ length: 10000 }, (_, i) => `line ${i} ${"é".repeat(6)}`).join("\n") + "\n";
  assert.ok(content.length > 150000 && Buffer.byteLength(content) > 200000);
  const { outputs } = await turn("files-write", [["w1", "Write", { file_path: path, content }]]);
  assert.equal(outputs.w1, `File created successfully at: ${path}`);
  assert.equal(readFileSync(path, "utf8"), content);
  const umask = parseInt((await onHost("umask")).trim(), 8);
  assert.equal(statSync(path).mode & 0o777, 0o666 & ~umask);
});

test("an edit keeps a 0755 file's mode, inode and hard link", async () => {
  const path = join(scratch, "tool.sh");
  const link = join(scratch, "tool-link.sh");
  await onHost(`printf 'echo old\\n' > '${path}' && chmod 0755 '${path}' && ln '${path}' '${link}'`);
  const before = statSync(path);
  const { outputs } = await turn("files-edit", [
    ["r1", "Read", { file_path: path }],
    ["e1", "Edit", { file_path: path, old_string: "old", new_string: "new" }],
  ]);
  assert.equal(outputs.r1, "1\techo old");
  assert.equal(outputs.e1, `The file ${path} has been updated successfully.`);
  const after = statSync(path);
  assert.deepEqual([after.ino, after.mode & 0o777, after.nlink], [before.ino, 0o755, 2]);
  assert.equal(readFileSync(link, "utf8"), "echo new\n");
});

test("a 5 MiB file gets the true too-large text, and a 100-line range of it reads", async () => {
  const path = join(scratch, "huge.log");
  await onHost(`seq 1 800000 > '${path}'`);
  const size = statSync(path).size;
  assert.ok(size > 5 * 1024 * 1024);
  const { outputs } = await turn("files-huge", [
    ["h1", "Read", { file_path: path }],
    ["h2", "Read", { file_path: path, offset: 400001, limit: 100 }],
  ]);
  assert.equal(
    outputs.h1,
    `Error: File is too large to read in full (${size} bytes, 800000 lines). Use offset and limit parameters to read specific sections (e.g. offset=1, limit=2000), or use grep_files to search for specific content.`,
  );
  const lines = outputs.h2.split("\n");
  assert.deepEqual([lines[0], lines[1], lines[100], lines.at(-1)], [
    "[... 400000 lines omitted above]",
    "400001\t400001",
    "400100\t400100",
    "[... 399900 lines omitted below. Use offset/limit to read more.]",
  ]);
});

test("a relative path is refused, and a link out of the folder is refused for str_replace and remove_file", async () => {
  const link = join(scratch, "out.txt");
  await onHost(`ln -s '${join(outside, "secret.txt")}' '${link}'`);
  const escaped = `Error: path resolves outside workspace via symlink — resolved to ${join(outside, "secret.txt")}`;
  const { outputs } = await turn("files-refused", [
    ["p1", "Read", { file_path: "notes.txt" }],
    ["p2", "Edit", { file_path: link, old_string: "secret", new_string: "gone" }],
    ["p3", "remove_file", { file_path: link }],
  ]);
  assert.deepEqual([outputs.p1, outputs.p2, outputs.p3], ["Error: Path must be absolute (starting with /)", escaped, escaped]);
  assert.equal(readFileSync(join(outside, "secret.txt"), "utf8"), "secret\n");
  assert.equal(statSync(link).size, "secret\n".length);
});

test("a root-owned file is written in place with sudo -n where it needs no password, and left as it was where it does", async () => {
  const owned = mkdtempSync(join(tmpdir(), "vantrel-ai-root-"));
  chmodSync(owned, 0o755);
  try {
    for (const [user, answer, content] of [
      [sudoUser, (path) => `The file ${path} has been updated successfully. (written with sudo)`, "by sudo\n"],
      [sudoPasswordUser, () => "Error: File write failed — the remote server requires a sudo password for this path. The agent cannot provide a password interactively. Consider using a path you have write permission to, or configure passwordless sudo on the server.", "root's\n"],
    ]) {
      const path = join(owned, `${user}.txt`);
      writeFileSync(path, "root's\n", { mode: 0o644 });
      const before = statSync(path);
      const sessionId = `files-${user}`;
      const args = { sessionId, host: "127.0.0.1", port: sshd.port, username: user, authType: "password", password: e2ePassword };
      assert.deepEqual(await app.invoke("ssh_connect", { args }), { ok: true, value: { ok: true } });
      const written = await app.run(`
        const ai = window.__pageModules[${JSON.stringify(AI)}];
        const [sessionId, path] = args;
        const context = { session: { sessionId, hostLabel: 'root' }, addCard: () => {}, settings: { ...ai.defaultAgentSettings(), allowFileWrite: true } };
        const read = await ai.executeAgentReadFileTool(context, { path });
        return [read, await ai.executeWriteTool(context, { path, content: 'by sudo\\n' })];`, sessionId, path);
      assert.deepEqual(written, ["1\troot's", answer(path)]);
      const after = statSync(path);
      assert.deepEqual([readFileSync(path, "utf8"), after.ino, after.uid, after.mode & 0o777], [content, before.ino, 0, 0o644]);
    }
  } finally {
    rmSync(owned, { recursive: true, force: true });
  }
});

test("web_search opens the results page in a browser tab", async () => {
  const { outputs, opened } = await turn("files-search", [["s1", "WebSearch", { query: "disk usage" }]]);
  assert.match(outputs.s1, /^Opened browser tab with DuckDuckGo search results for: "disk usage"/);
  assert.deepEqual(opened, [`https://html.duckduckgo.com/html/?q=${encodeURIComponent("disk usage")}`]);
});

test("fetch_url of a page served on loopback answers its text through the real bridge", async () => {
  // The tool's own check keeps private hosts out of the model's reach, so the handler is called directly here.
  const answer = await app.run(`
    const ai = window.__pageModules[${JSON.stringify(AI)}];
    const opened = [];
    const text = await ai.handleUtilityTool('fetch_url', { url: args[0] }, { openBrowserTab: (url) => opened.push(url), agentCwd: () => null, settings: ai.readAgentSettings });
    return { text, opened };`, pageUrl);
  assert.deepEqual(answer.opened, [pageUrl]);
  assert.match(answer.text, new RegExp(`^Fetched from ${pageUrl.replace(/[.]/g, "\\.")}:\\n\\n`));
  assert.match(answer.text, /Served for the agent on loopback\./);
});

// A whole agent turn in the real window: the scripted provider on loopback asks for tool calls,
// and the page answers each through the turn's tool runner on the fixture sshd, cards included.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests, testAppBinary } from "./harness.mjs";
import { installPageModule } from "./page_module.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { startFakeProvider, textEvents, toolCallReply } from "../fakes/fake_provider.mjs";
import { ANSWERED_TURN } from "./agent_turn_page.mjs";

const AI = "src/features/ai/index.ts";
const env = appForTests({ start: false });
let fake, app, sshd, scratch;
before(async () => {
  sshd = await startSshd();
  scratch = mkdtempSync(join(tmpdir(), "vantrel-agent-turn-"));
  chmodSync(scratch, 0o1777);
  fake = await startFakeProvider();
  app = await env.launch({ binary: testAppBinary, env: { VANTREL_AI_BASE_OPENAI: fake.baseUrl } });
  await app.run("await window.api.aiKeys.set('openai', 'sk-e2e-agent-0123456789'); return true;");
  const args = { sessionId: "turn-host", host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword };
  assert.deepEqual(await app.invoke("ssh_connect", { args }), { ok: true, value: { ok: true } });
  await installPageModule(app, AI);
});
after(async () => {
  await fake?.close();
  await sshd?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Starts a turn whose tool calls the page answers through one runner; cards wait in the approval
// queue until the test answers them.
const startTurn = `${ANSWERED_TURN}
  const ai = window.__pageModules[${JSON.stringify(AI)}];
  const [home] = args;
  const runner = ai.createToolRunner({
    conversationId: 'turn-conv', agentMode: true, remoteHome: home,
    agentTarget: { sessionId: 'turn-host', hostLabel: 'fixture', cwdHint: home },
    addCard: () => {},
  });
  window.__turn = (await startAnsweredTurn(runner, {
    conversationId: 'turn-conv', messages: [{ kind: 'user', content: 'look around' }], iterCap: 8, agentSessionId: 'turn-host',
  })).ended;
  return true;`;

test("the provider's calls run on the host: ~/.ssh stays closed, false is exit code 1, and a second command waits for Run", async () => {
  const file = join(scratch, "after-run");
  fake.script(
    toolCallReply("c-grep", "Grep", { pattern: "PRIVATE", path: "~/.ssh" }),
    toolCallReply("c-false", "Bash", { command: "false" }),
    toolCallReply("c-touch", "Bash", { command: `ls; touch ${file}` }),
    { events: textEvents(["done"]) },
  );
  await app.run(startTurn, sshd.home);
  // Answers the next card the turn shows: Run or Cancel.
  const answerNextCard = `
    const ai = window.__pageModules[${JSON.stringify(AI)}];
    while (ai.pendingCommands().length === 0) await new Promise((r) => setTimeout(r, 20));
    const card = ai.pendingCommands()[0];
    if (args[0]) ai.resolveCommandConfirmation(card.id, true);
    return card.command;`;
  // `false` is no reader: it asks too.
  assert.equal(await app.run(answerNextCard, true), "false");
  assert.equal(await app.run(answerNextCard, false), `ls; touch ${file}`);
  assert.equal(existsSync(file), false);
  assert.equal(await app.run(answerNextCard, true), `ls; touch ${file}`);
  assert.equal(await app.run(`return window.__turn;`), "turn_complete");
  assert.equal(existsSync(file), true);
  const toolMessages = fake.requests.slice(1).map((request) => request.body.messages.at(-1));
  assert.deepEqual(toolMessages.slice(0, 2).map((message) => [message.role, message.tool_call_id, message.content]), [
    ["tool", "c-grep", "Error: Path is protected by runtime policy."],
    ["tool", "c-false", "(no output)\nCommand failed with exit code 1"],
  ]);
  assert.equal(toolMessages[2].tool_call_id, "c-touch");
  assert.doesNotMatch(toolMessages[2].content, /^Error|User cancelled/);
});

// The assistant panel in the real window, used as a person would (keys and clicks through the
// X server), against the scripted provider on loopback and the fixture sshd: the welcome text
// without keys, a streamed reply, approval cards and "Always allow", Stop during a long reply,
// and conversations that outlive a restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { execFileSync } from "node:child_process";
import { appForTests, builtInLocalHost, testAppBinary } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTabAtPrompt } from "./terminal_panes.mjs";
import { windowInput } from "./window_input.mjs";
import { panelPage } from "./ai_panel_page.mjs";
import { startFakeProvider, textEvents, toolCallReply, completionBody } from "../fakes/fake_provider.mjs";

const KEY = "sk-e2e-panel-5d1c0b";
let fake, sshd, scratch, profile, notes;
const homeOf = (user) => execFileSync("getent", ["passwd", user]).toString().split(":")[5];
// Streamed turns in the order the test expects them; side calls (titles, summaries) get a title.
const turns = [];
const route = (request) => (request.body?.stream ? (turns.shift() ?? { events: textEvents(["Done."]) }) : { body: completionBody("Panel check") });

before(async () => {
  sshd = await startSshd();
  // The fixture's user writes here: the sshd runs on this machine.
  scratch = mkdtempSync(join(tmpdir(), "vantrel-ai-panel-"));
  chmodSync(scratch, 0o1777);
  fake = await startFakeProvider();
  fake.script(...Array.from({ length: 200 }, () => route));
});
after(async () => {
  await fake?.close();
  await sshd?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
  if (notes) rmSync(notes, { force: true });
});

const env = appForTests({ windowManager: true, start: false });
const input = windowInput(env);
const app = () => env.app;

async function launch() {
  env.app = await env.launch({ profile, binary: testAppBinary, env: { VANTREL_AI_BASE_OPENAI: fake.baseUrl } });
  await env.app.waitFor("return !!document.querySelector('.os-host-icon__card, .workspace-tabs__scroll');", "the workspace");
}

const { panelShown, togglePanel, clickButton, clickAt, send, turnEnded, chooseAgentMode } = panelPage(env, input);
const lastReply = () => app().run("return [...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.textContent ?? null;");

// Counts every approval card that shows from now on, however briefly.
const watchApprovals = () =>
  app().run(`window.__approvalsSeen = 0;
    window.__approvalWatch?.disconnect();
    window.__approvalWatch = new MutationObserver((records) => {
      for (const record of records) for (const node of record.addedNodes) if (node instanceof Element && node.matches('.ai-approval')) window.__approvalsSeen += 1;
    });
    window.__approvalWatch.observe(document.querySelector('.ai-messages'), { childList: true, subtree: true });
    return true;`);

const runCall = (id, command) => toolCallReply(id, "run_command", { command });
const toolResults = () => fake.requests.flatMap((request) => (request.body?.messages ?? []).filter((message) => message.role === "tool").map((message) => String(message.content)));

test("with no keys the panel welcomes and has no composer; with a key saved in the AI tab a typed message streams in piece by piece", async () => {
  profile = env.newProfile();
  profile.writeHosts([builtInLocalHost, { id: "e2e-host", name: "fixture", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" }]);
  await launch();
  await app().invoke("creds_set", { id: "e2e-host", cred: { password: e2ePassword } });

  await togglePanel(true);
  await app().waitFor("return document.querySelector('.ai-chat-panel [data-testid=ai-reply]')?.textContent.startsWith('Welcome to Vantrel AI. To get started, add an API key in Settings → AI → API Keys.');", "the welcome text");
  assert.equal(await app().run("return document.querySelector('.ai-composer');"), null);
  await togglePanel(false);

  input.keys("ctrl+comma");
  await app().waitFor("return !!document.querySelector('.settings-v2 #settings-tab-ai');", "the settings");
  await app().click(".settings-v2 #settings-tab-ai");
  await app().waitFor(`return !!document.querySelector('input[aria-label="OpenAI API key"]');`, "the AI tab");
  await input.typeInto('input[aria-label="OpenAI API key"]', KEY);
  await clickButton("Save", ".ai-settings__provider:first-child");
  await app().waitFor("return document.querySelector('.ai-settings__saved')?.textContent === '✓ Saved';", "the Saved mark");

  await togglePanel(true);
  await app().waitFor("return document.activeElement?.matches('.ai-composer__input');", "the composer to take the keyboard");
  // Every text the reply shows on its way, in order.
  await app().run(`window.__replyTexts = [];
    new MutationObserver(() => {
      const text = [...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.textContent ?? '';
      if (text && window.__replyTexts.at(-1) !== text) window.__replyTexts.push(text);
    }).observe(document.querySelector('.ai-messages'), { childList: true, subtree: true, characterData: true });
    return true;`);
  turns.push({ events: textEvents(["Hel", "lo ", "from ", "the ", "**fake**"]), delayMs: 150 });
  await send("Say hello");
  await turnEnded();
  assert.equal(await lastReply(), "Hello from the fake");
  const seen = await app().run("return window.__replyTexts;");
  assert.ok(seen.length >= 2 && seen.slice(0, -1).every((text) => "Hello from the fake".startsWith(text)), `the reply grew piece by piece: ${JSON.stringify(seen)}`);
  assert.equal(await app().run("return document.querySelector('.ai-markdown strong')?.textContent;"), "fake");
  const request = fake.requests.find((entry) => entry.body?.stream);
  assert.equal(request.headers.authorization, `Bearer ${KEY}`);
  assert.equal(request.body.messages.at(-1).content, "Say hello");

  // The composer has the keyboard, and the panel's key still closes it.
  await app().click(".ai-composer__input");
  await togglePanel(false);
});

test("run_command asks on its host; Always allow stores the command alone, which then runs without a card, while the same command joined to another asks", async () => {
  await openHostTabAtPrompt(app(), "fixture");
  await togglePanel(true);
  await chooseAgentMode();
  const ran = join(scratch, "ran");
  const command = `touch ${ran}`;

  turns.push(runCall("call-1", command), { events: textEvents(["Touched it."]) });
  await send("touch the file");
  await app().waitFor("return document.querySelector('.ai-approval__question')?.textContent === 'Run command on fixture?';", "the approval card");
  assert.equal(await app().run("return document.querySelector('.ai-approval__command').textContent;"), `$ ${command}`);
  await env.app.screenshot("ai-panel-approval-card");
  assert.equal(existsSync(ran), false);
  await clickButton("Run", ".ai-approval");
  await turnEnded();
  assert.ok(existsSync(ran), "the approved command ran");
  assert.equal(await app().run("return document.querySelectorAll('[data-testid=ai-tool-card]').length;"), 1);
  rmSync(ran);

  // The model's own spacing: the stored pattern is the command alone, trimmed.
  turns.push(runCall("call-2", `  ${command} `), { events: textEvents(["Again."]) });
  await send("once more");
  await app().waitFor("return !!document.querySelector('.ai-approval');", "the second card");
  assert.equal(await app().run("return document.querySelector('.ai-approval__pattern').textContent;"), `Always allow stores: ${command}`);
  await clickButton("Always allow", ".ai-approval");
  await turnEnded();
  assert.ok(existsSync(ran), "the command allowed for good ran");
  assert.deepEqual(await app().run("return JSON.parse(localStorage.getItem('vantrel.v2.agentSettings')).allowedPatterns;"), [command]);
  rmSync(ran);

  await watchApprovals();
  turns.push(runCall("call-3", command), { events: textEvents(["Without asking."]) });
  await send("and again");
  await turnEnded();
  assert.ok(existsSync(ran), "the allowed command ran");
  assert.equal(await app().run("return window.__approvalsSeen;"), 0, "no card for the allowed command");

  const sneaky = join(scratch, "sneaky");
  turns.push(runCall("call-4", `${command} && touch ${sneaky}`), { events: textEvents(["Refused."]) });
  await send("one more");
  await app().waitFor("return !!document.querySelector('.ai-approval');", "a card for the joined command");
  await clickButton("Cancel", ".ai-approval");
  await turnEnded();
  assert.equal(existsSync(sneaky), false, "the refused command did not run");
  assert.ok(toolResults().includes("User cancelled the command."), "the model heard the refusal");
});

test("a file write asks with its diff, and its card shows the lines it adds", async () => {
  // Inside the folder the agent works in: the terminal's home.
  notes = join(homeOf(e2eUser), `ai-panel-notes-${process.pid}.txt`);
  const write = { file_path: notes, content: "alpha\nbeta\n" };
  turns.push(toolCallReply("call-w", "write_file", write), { events: textEvents(["Written."]) });
  await send("write the notes");
  await app()
    .waitFor("return document.querySelector('.ai-approval__question')?.textContent === 'Write file on fixture?';", "the write's card")
    .catch((error) => assert.fail(`${error.message}; the tools answered ${JSON.stringify(toolResults())}`));
  assert.equal(await app().run("return document.querySelector('.ai-approval__command').textContent;"), "+ alpha\n+ beta");
  await clickButton("Write", ".ai-approval");
  await turnEnded();
  assert.equal(readFileSync(notes, "utf8"), write.content);
  const card = await app().run(`const card = [...document.querySelectorAll('[data-testid=ai-tool-card]')].at(-1);
    return { name: card.querySelector('.ai-diff__name')?.textContent, badge: card.querySelector('.ai-diff__badge')?.textContent,
      adds: card.querySelector('.ai-diff__adds')?.textContent, dels: card.querySelector('.ai-diff__dels')?.textContent,
      lines: [...card.querySelectorAll('.ai-diff__line--add .ai-diff__text')].map((l) => l.textContent),
      undo: !!card.querySelector('.ai-tool-card__undo') };`);
  // A file that did not exist before offers no undo.
  assert.deepEqual(card, { name: basename(notes), badge: "new", adds: "+2", dels: "-0", lines: ["alpha", "beta"], undo: false });
  await app().run("[...document.querySelectorAll('[data-testid=ai-tool-card]')].at(-1).scrollIntoView({ block: 'center' }); return true;");
  await env.app.screenshot("ai-panel-diff-card");
});

test("Stop during a long reply closes the provider's connection and empties the queue", async () => {
  await clickButton("New conversation", ".ai-header");
  await app().waitFor("return document.querySelectorAll('.ai-msg').length === 0;", "a new chat");
  const before = fake.requests.length;
  // Two pieces, then the reply holds its connection open.
  turns.push({ events: textEvents(["A long ", "story ", "that never ends"]), stallAfter: 2 });
  await send("Tell me a long story");
  await app().waitFor("return [...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.textContent.startsWith('A long story');", "the first pieces");
  const streaming = fake.requests.findIndex((request, index) => index >= before && request.body?.stream);
  await send("queued question");
  await app().waitFor("return document.querySelector('.ai-composer__queued')?.textContent === '1 queued';", "the queued prompt");

  await clickButton("Stop", ".ai-composer");
  await fake.waitForClientClose(streaming);
  await turnEnded();
  assert.equal(await app().run("return document.querySelector('.ai-composer__queued');"), null);
  // A frame later nothing was sent for the queued text.
  await app().run("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;");
  assert.ok(!fake.requests.some((request) => JSON.stringify(request.body ?? {}).includes("queued question")), "the queued prompt was not sent");
});

test("conversations outlive a restart", async () => {
  await app().quit();
  await launch();
  // This time through the tab bar's button.
  await clickAt(".workspace-tabs__ai");
  await panelShown(true);
  await app().waitFor("return !!document.querySelector('.ai-composer');", "the composer");
  await clickButton("History", ".ai-header");
  await app().waitFor("return document.querySelectorAll('.ai-history__row').length === 3;", "the three stored conversations");
  const titles = await app().run("return [...document.querySelectorAll('.ai-history__title')].map((t) => t.textContent);");
  // The stopped request never asked for a title: it keeps its first words.
  assert.deepEqual(titles, ["Tell me a long story", "Panel check", "Panel check"]);
  // Newest first: the oldest is the first chat.
  await clickAt(".ai-history__row:last-child .ai-history__open");
  await app().waitFor("return [...document.querySelectorAll('.ai-msg--user .ai-msg__text')].some((m) => m.textContent === 'Say hello');", "the first conversation's messages");
  assert.equal(await lastReply(), "Hello from the fake");
});

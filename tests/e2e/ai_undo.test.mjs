// The undo of the assistant's write cards and the diff that opens its file, in the real window
// used as a person would (clicks through the X server), against the scripted provider on
// loopback and the fixture sshd.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chownSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { appForTests } from "./harness.mjs";
import { startSshd } from "./sshd.mjs";
import { openHostTabAtPrompt } from "./terminal_panes.mjs";
import { windowInput } from "./window_input.mjs";
import { launchWithFixtureHost, panelPage } from "./ai_panel_page.mjs";
import { editorText } from "./editor_files.mjs";
import { startFakeProvider, textEvents, toolCallReply, completionBody } from "../fakes/fake_provider.mjs";

const KEY = "sk-e2e-undo-3f9b27";
const OLD = "port = 80\nname = web\n";
const NEW = "port = 8080\nname = web\n";
let fake, sshd, file;
const turns = [];
const route = (request) => (request.body?.stream ? (turns.shift() ?? { events: textEvents(["Done."]) }) : { body: completionBody("Undo check") });

before(async () => {
  sshd = await startSshd();
  // In the folder the agent works in, the terminal's home; named by the process, as other suites share the user.
  file = join(sshd.home, `ai-undo-${process.pid}.conf`);
  writeFileSync(file, OLD);
  const home = statSync(sshd.home);
  chownSync(file, home.uid, home.gid);
  fake = await startFakeProvider();
  fake.script(...Array.from({ length: 20 }, () => route));
});
after(async () => {
  await fake?.close();
  await sshd?.stop();
  if (file) rmSync(file, { force: true });
});

const env = appForTests({ windowManager: true, start: false });
const input = windowInput(env);
const app = () => env.app;
const { togglePanel, clickButton, clickAt, send, turnEnded, chooseAgentMode } = panelPage(env, input);

// Marks the last tool card whose text is `command` and answers its selector.
const cardOf = async (command, name) => {
  await app().waitFor(
    `const card = [...document.querySelectorAll('[data-testid=ai-tool-card]')].filter((c) => c.querySelector('.ai-tool-card__text')?.textContent === ${JSON.stringify(command)}).at(-1);
     if (!card) return false;
     card.dataset.e2eCard = ${JSON.stringify(name)};
     return true;`,
    `the card "${command}"`,
  );
  return `[data-e2e-card="${name}"]`;
};
const statusOf = (card) => app().run(`const card = document.querySelector(${JSON.stringify(card)});
  return { sign: card.querySelector('.ai-tool-card__status').textContent, dimmed: card.classList.contains('is-dimmed'), undo: !!card.querySelector('.ai-tool-card__undo') };`);
const scrollTo = (card) => app().run(`document.querySelector(${JSON.stringify(card)}).scrollIntoView({ block: 'center' }); return true;`);

test("Undo on a write card: Cancel on its card leaves all as it was; Write puts the file back and the card shows it undone, also reopened", async () => {
  await launchWithFixtureHost(env, { sshdPort: sshd.port, providerUrl: fake.baseUrl, key: KEY });

  await openHostTabAtPrompt(app(), "fixture");
  await togglePanel(true);
  await chooseAgentMode();

  turns.push(toolCallReply("call-r", "read_file", { file_path: file }), toolCallReply("call-w", "write_file", { file_path: file, content: NEW }), { events: textEvents(["Port changed."]) });
  await send("serve on 8080");
  await app().waitFor("return document.querySelector('.ai-approval__question')?.textContent === 'Write file on fixture?';", "the write's card");
  await clickButton("Write", ".ai-approval");
  await turnEnded();
  assert.equal(readFileSync(file, "utf8"), NEW);

  const written = await cardOf(`write_file ${file}`, "written");
  assert.deepEqual(await statusOf(written), { sign: "✓", dimmed: false, undo: true });
  assert.equal(await app().run(`return document.querySelector('${written} .ai-diff__badge').textContent;`), "edited");
  await scrollTo(written);
  await env.app.screenshot("ai-undo-diff-card-before");

  // Refused on its card: the write card is as it was, the undo's own card says so.
  await clickButton("Undo", written);
  await app().waitFor("return document.querySelector('.ai-approval__question')?.textContent === 'Write file on fixture?';", "the undo's card");
  await clickButton("Cancel", ".ai-approval");
  const refused = await cardOf(`undo write_file ${file}`, "refused");
  assert.deepEqual(await statusOf(refused), { sign: "−", dimmed: true, undo: false });
  assert.deepEqual(await statusOf(written), { sign: "✓", dimmed: false, undo: true });
  assert.equal(readFileSync(file, "utf8"), NEW);

  await clickButton("Undo", written);
  await app().waitFor("return document.querySelector('.ai-approval__question')?.textContent === 'Write file on fixture?';", "the undo's card");
  assert.equal(await app().run("return document.querySelector('.ai-approval__command').textContent;"), "- port = 8080\n+ port = 80\n  name = web");
  // Shown undone while its card waits, with no second Undo to press.
  assert.deepEqual(await statusOf(written), { sign: "↩", dimmed: true, undo: false });
  await clickButton("Write", ".ai-approval");
  await app().waitFor(`return document.querySelectorAll('[data-testid=ai-tool-card]').length === 4;`, "the undo's second card");
  const undo = await cardOf(`undo write_file ${file}`, "undo");
  await app().waitFor(`return document.querySelector('${undo} .ai-tool-card__status')?.textContent === '✓';`, "the undo's write to end");
  assert.equal(readFileSync(file, "utf8"), OLD);
  assert.deepEqual(await statusOf(written), { sign: "↩", dimmed: true, undo: false });
  await scrollTo(written);
  await env.app.screenshot("ai-undo-diff-card-after");

  // Kept with the conversation: another chat, then this one again from the history.
  await clickButton("New conversation", ".ai-header");
  await app().waitFor("return document.querySelectorAll('[data-testid=ai-tool-card]').length === 0;", "a new chat");
  await clickButton("History", ".ai-header");
  await clickAt(".ai-history__row:first-child .ai-history__open");
  assert.deepEqual(await statusOf(await cardOf(`write_file ${file}`, "reopened")), { sign: "↩", dimmed: true, undo: false });
});

test("a click on the card's diff opens the file in an editor tab on the fixture host", async () => {
  const written = await cardOf(`write_file ${file}`, "to-open");
  await clickAt(`${written} .ai-diff__body`);
  const paneId = await app().waitFor(
    `const id = document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId;
     return id && document.querySelector('[data-pane-host="' + id + '"] .editor-panel__monaco .view-line') ? id : null;`,
    "the editor tab",
    20000,
  );
  // One view line a line, and the empty last line after the final newline.
  await app().waitFor(`return ${editorText(paneId)} === ${JSON.stringify(OLD)};`, "the file's text in the editor", 20000);
  const tab = await app().run(`return document.querySelector('[data-pane-id="${paneId}"] .workspace-tab')?.textContent ?? '';`);
  assert.match(tab, new RegExp(basename(file).replace(/[.]/g, "\\.")));
});

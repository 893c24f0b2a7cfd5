// The assistant panel and the desktop around it: GTK's animation setting
// reaches the page as reduced motion and stops the panel's animations; with the X pointer, a
// file row dragged from the file browser (on the fixture sshd) onto the composer adds its
// reference line once, and a text file dropped from another program adds its content as a
// context entry that the request to the scripted provider carries. Text goes in through
// WebDriver: what is under test is the drags and the setting, not the typing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests, buildDragSource, builtInLocalHost, dragEnded, startDragSource, testAppBinary } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTabAtPrompt } from "./terminal_panes.mjs";
import { windowInput } from "./window_input.mjs";
import { completionBody, startFakeProvider, textEvents } from "../fakes/fake_provider.mjs";

let fake, sshd, work, dragSource, remoteFolder;
const remoteText = "remote notes\n";
const ENTER = "\uE007";
// Streamed turns in the order the tests expect them; side calls (titles) get a title.
const turns = [];
const route = (request) => (request.body?.stream ? (turns.shift() ?? { events: textEvents(["Done."]) }) : { body: completionBody("Desktop check") });

before(async () => {
  sshd = await startSshd();
  remoteFolder = `${sshd.home}/ai-drops-${process.pid}`;
  mkdirSync(remoteFolder);
  writeFileSync(join(remoteFolder, "plan.md"), remoteText);
  execFileSync("chown", ["-R", `${e2eUser}:${e2eUser}`, remoteFolder]);
  work = mkdtempSync(join(tmpdir(), "vantrel-ai-desktop-"));
  dragSource = buildDragSource(work);
  fake = await startFakeProvider();
  fake.script(...Array.from({ length: 50 }, () => route));
});
after(async () => {
  await fake?.close();
  await sshd?.stop();
  if (remoteFolder) rmSync(remoteFolder, { recursive: true, force: true });
  if (work) rmSync(work, { recursive: true, force: true });
});

const env = appForTests({ windowManager: true, start: false });
const input = windowInput(env);
const app = () => env.app;

async function launch(profile) {
  env.app = await env.launch({ profile, binary: testAppBinary, env: { VANTREL_AI_BASE_OPENAI: fake.baseUrl } });
  await app().waitFor("return !!document.querySelector('.os-host-icon__card, .workspace-tabs__scroll');", "the workspace");
  await app().run("await window.api.aiKeys.set('openai', 'sk-e2e-desktop'); return true;");
}

// Through the tab bar's button: a text field of the file browser may hold the keyboard.
async function openPanel() {
  input.clickAt(await input.screenPoint(".workspace-tabs__ai"));
  await app().waitFor("return !!document.querySelector('.app-ai-shell.is-open .ai-composer');", "the panel with its composer");
}

// GTK reads the user's settings file at start, as a desktop that turned animations off writes it.
function writeGtkSettings(home, animations) {
  mkdirSync(join(home, ".config", "gtk-3.0"), { recursive: true });
  writeFileSync(join(home, ".config", "gtk-3.0", "settings.ini"), `[Settings]\ngtk-enable-animations=${animations}\n`);
}

// The animations and transitions running in the panel now, by name.
const panelAnimations = () =>
  app().run(`const panel = document.querySelector('.ai-chat-panel');
    return document.getAnimations().filter((a) => a.playState === 'running' && panel.contains(a.effect?.target)).map((a) => a.animationName ?? a.transitionProperty);`);

test("with GTK's animations off the page asks for reduced motion and the panel's animations stop; with them on they run", async () => {
  for (const animations of [true, false]) {
    const profile = env.newProfile();
    writeGtkSettings(profile.home, animations);
    await launch(profile);
    assert.equal(await app().run("return matchMedia('(prefers-reduced-motion: reduce)').matches;"), !animations, `reduced motion with animations ${animations}`);
    await openPanel();
    // A reply that holds its connection open after its first words: the caret and the activity line stay.
    turns.push({ events: textEvents(["Thinking it over"]), stallAfter: 1 });
    await app().fill(".ai-composer__input", `take your time${ENTER}`);
    await app().waitFor("return !!document.querySelector('.ai-msg__caret') && !!document.querySelector('.ai-composer__pulse');", "the streaming reply's caret and the activity line");
    await app().click(".ai-header .ai-header__button:nth-last-child(2)");
    await app().waitFor("return !!document.querySelector('.ai-history');", "the history dialog");
    const running = await panelAnimations();
    if (animations) {
      for (const name of ["ai-caret-blink", "ai-pulse"]) assert.ok(running.includes(name), `${name} runs: ${JSON.stringify(running)}`);
    } else {
      assert.deepEqual(running, [], "nothing moves in the panel");
      await app().screenshot("ai-panel-reduced-motion");
    }
    await app().quit();
  }
});

test("a file row dragged from the file browser onto the composer adds its reference line, and a second drop of it adds none", async () => {
  const profile = env.newProfile();
  profile.writeHosts([builtInLocalHost, { id: "e2e-host", name: "fixture", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" }]);
  await launch(profile);
  await app().invoke("creds_set", { id: "e2e-host", cred: { password: e2ePassword } });
  await openHostTabAtPrompt(app(), "fixture");
  await app().click(".pane-chrome__segment button:nth-child(2)");
  await app().waitFor("return !!document.querySelector('.sftp-panel .sftp-row') && !document.querySelector('.sftp-panel .sftp-panel__state');", "the start folder's listing");
  await app().fill(".sftp-panel__path", `${remoteFolder}${ENTER}`);
  const path = `${remoteFolder}/plan.md`;
  const row = `.sftp-row[data-path=${JSON.stringify(path)}]`;
  await app().waitFor(`return !!document.querySelector(${JSON.stringify(row)});`, "the file's row");

  await openPanel();
  await app().fill(".ai-composer__input", "look at this");
  await app().run(`window.__composerDrops = 0;
    document.addEventListener('drop', (event) => { if (event.target.closest?.('.ai-composer')) window.__composerDrops += 1; }, true);
    return true;`);
  for (const drop of [1, 2]) {
    await input.drag(await input.screenPoint(`${row} .sftp-row__name`), await input.screenPoint(".ai-composer__input"));
    await app().waitFor(`return window.__composerDrops === ${drop};`, `drop ${drop} on the composer`);
  }
  await app().run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  assert.equal(await app().run("return document.querySelector('.ai-composer__input').value;"), `look at this\nFile reference: ${path}`);
});

test("a text file dropped from another program adds its content as a context chip, and the request carries its file block", async () => {
  const notes = join(work, "notes.txt");
  writeFileSync(notes, "alpha\nbeta\n");
  const source = await startDragSource(env.display.display, dragSource, 1500, 40, [notes]);
  try {
    const ended = dragEnded(source);
    await input.drag({ x: 1600, y: 140 }, await input.screenPoint(".ai-composer__input"));
    await ended;
  } finally {
    source.kill("SIGTERM");
  }
  await app().waitFor("return [...document.querySelectorAll('.ai-composer__chips .ai-chip')].some((chip) => chip.textContent.includes('notes.txt'));", "the dropped file's chip");
  await app().screenshot("ai-panel-desktop-drop");

  const before = fake.requests.length;
  turns.push({ events: textEvents(["Read both."]) });
  await app().fill(".ai-composer__input", ENTER, { keep: true });
  await app().waitFor("return !!document.querySelector('.ai-composer') && !document.querySelector('.ai-composer__stop') && document.querySelectorAll('.ai-msg--user').length === 1;", "the turn to end");
  const request = fake.requests.slice(before).find((entry) => entry.body?.stream);
  const sent = String(request.body.messages.at(-1).content);
  assert.ok(sent.includes('<file path="notes.txt">\nalpha\nbeta\n\n</file>'), `the dropped file's block: ${sent}`);
  // The remote reference of the earlier drop is read from the host it was dragged from.
  assert.ok(sent.includes(`<file path=${JSON.stringify(`${remoteFolder}/plan.md`)}>\n${remoteText}\n</file>`), `the remote file's block: ${sent}`);
  assert.ok(sent.endsWith(`look at this\nFile reference: ${remoteFolder}/plan.md`), sent);
});

// Closing the whole window with unsaved editor text, against the fixture sshd: the title-bar
// close control and the window manager's close both ask first; with nothing unsaved the
// window manager's close ends the app at once.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chownSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { appBinary, appForTests, xdotool } from "./harness.mjs";
import { startSshd, e2eUser } from "./sshd.mjs";
import { windowInput } from "./window_input.mjs";
import { addFixtureHost, openRemoteFile, editorText, focusEditor } from "./editor_files.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const env = appForTests({ windowManager: true, start: false });
const input = windowInput(env);
let sshd;
let file;

before(async () => {
  sshd = await startSshd();
  file = `${sshd.home}/window-close.txt`;
  writeFileSync(file, "kept line\n");
  const uid = Number(execFileSync("id", ["-u", e2eUser]).toString());
  chownSync(file, uid, uid);
});
after(async () => {
  await sshd?.stop();
});

async function launch() {
  env.profile = env.newProfile();
  env.app = await env.launch({ profile: env.profile });
}

// The app's own process: the driver's child that runs our binary.
function appPid() {
  const lines = execFileSync("ps", ["-eo", "pid=,args="]).toString().split("\n");
  const line = lines.find((l) => l.trim().split(/\s+/)[1] === appBinary);
  return line ? Number(line.trim().split(/\s+/)[0]) : null;
}

async function ended(pid, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const stat = existsSync(`/proc/${pid}/stat`) ? readFileSync(`/proc/${pid}/stat`, "utf8") : "";
    if (!stat || stat.split(") ")[1]?.startsWith("Z")) return true;
    await sleep(50);
  }
  return false;
}

// The window manager's close (openbox's Alt+F4 sends the window a WM_DELETE_WINDOW).
function windowManagerClose() {
  input.activateWindow();
  xdotool(env.display.display, "key", "alt+F4");
}

const question = `return document.querySelector('.editor-save-prompt')?.getAttribute('aria-label') ?? null;`;

test("with nothing unsaved the window manager's close ends the app at once", async () => {
  await launch();
  // Also when it fails: a driver left running would keep the whole run from ending.
  try {
    await env.app.waitFor("return !!document.querySelector('.window-controls')", "the window controls");
    const pid = appPid();
    assert.ok(pid, "the app's process");
    // Keys sent while the window manager still hands the new window the keyboard go nowhere:
    // as a person would, the close is pressed again when the window stays.
    let gone = false;
    for (let press = 1; !gone && press <= 3; press += 1) {
      windowManagerClose();
      gone = await ended(pid, 5000);
    }
    assert.ok(gone, "the app ended");
  } finally {
    await env.app.quit();
    env.app = env.profile = undefined;
  }
});

test("unsaved text: the close control asks and Cancel keeps it; the window manager's close asks and Discard ends the app", async () => {
  await launch();
  const pid = appPid();
  assert.ok(pid, "the app's process");
  await addFixtureHost(env.app, input, sshd);
  const pane = await openRemoteFile(env.app, input, file);
  await env.app.waitFor(`return ${editorText(pane)}.includes('kept line');`, "the file's text");
  await focusEditor(env.app, input, pane);
  input.keys("ctrl+End");
  input.typeText("unsaved words");
  await env.app.waitFor(`return ${editorText(pane)}.includes('unsaved words') && !!document.querySelector('[data-pane-host="${pane}"] .editor-panel__tab.is-dirty');`, "the unsaved text");

  await env.app.click('.window-controls [aria-label="Close"]');
  assert.equal(await env.app.waitFor(question, "the question"), "Save changes to window-close.txt?");
  await env.app.screenshot("window-close-question");
  await env.app.click(".editor-save-prompt__button--cancel");
  await env.app.waitFor("return !document.querySelector('.editor-save-prompt');", "the question to go");
  assert.match(await env.app.run(`return ${editorText(pane)};`), /unsaved words/);
  assert.equal(await env.app.run(`return !!document.querySelector('[data-pane-host="${pane}"] .editor-panel__tab.is-dirty');`), true);

  windowManagerClose();
  assert.equal(await env.app.waitFor(question, "the question again"), "Save changes to window-close.txt?");
  await env.app.screenshot("window-close-question-window-manager");
  await env.app.click(".editor-save-prompt__button--discard").catch(() => {});
  assert.ok(await ended(pid), "the app ended");
  assert.equal(readFileSync(file, "utf8"), "kept line\n");
});

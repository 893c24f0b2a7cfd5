// The remote-file editor as a user drives it, against the fixture sshd: a file opened from the
// file browser, edited and saved with Ctrl+S; a file over the size limit; tabs reordered by a
// drag; a split of the editor showing one model twice; the pane moved with unsaved text; the
// language workers at work; all of it under a page policy that refuses eval.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chownSync, readFileSync, truncateSync, writeFileSync, statSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { appForTests, xdotool } from "./harness.mjs";
import { startSshd, e2eUser } from "./sshd.mjs";
import { windowInput } from "./window_input.mjs";
import { addFixtureHost, openRemoteFile, editorText, focusEditor } from "./editor_files.mjs";
import { openHostTab } from "./terminal_panes.mjs";

let sshd;
const files = {};
const uid = () => Number(execFileSync("id", ["-u", e2eUser]).toString());
function fixtureFile(name, content) {
  const path = `${sshd.home}/editor-${name}`;
  writeFileSync(path, content);
  chownSync(path, uid(), uid());
  files[name] = path;
}
before(async () => {
  sshd = await startSshd();
  fixtureFile("notes.txt", "first line\n");
  fixtureFile("big.txt", "");
  truncateSync(files["big.txt"], 30 * 1024 * 1024);
  fixtureFile("latin1.txt", Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
  fixtureFile("broken.json", '{ "a": 1,, }\n');
  fixtureFile("broken.css", "a { color: ; }\n");
  fixtureFile("typed.ts", "const n: number = 'text';\n");
  fixtureFile("page.html", "<div>\n<p>\nhello\n</p>\n</div>\n");
});
after(async () => {
  await sshd?.stop();
});
const env = appForTests({ windowManager: true });
const input = windowInput(env);

let editorPane;

test("the page refuses eval, and from here on every policy violation is noted", async () => {
  const { outcome, seen } = await env.app.run(`
    window.__policyViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__policyViolations.push(e.violatedDirective + ' ' + e.blockedURI));
    let outcome;
    try { outcome = String((0, eval)('1 + 1')); } catch (error) { outcome = error.name; }
    const deadline = performance.now() + 5000;
    while (window.__policyViolations.length === 0 && performance.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    return { outcome, seen: window.__policyViolations.splice(0) };`);
  assert.equal(outcome, "EvalError");
  // WebKit may report the one refusal more than once.
  assert.ok(seen.length > 0 && seen.every((violation) => /^script-src/.test(violation)), seen.join(", "));
});

test("a file opened from the file browser is edited, saved with Ctrl+S, and the server has the new bytes", async () => {
  await addFixtureHost(env.app, input, sshd);
  editorPane = await openRemoteFile(env.app, input, files["notes.txt"]);
  await env.app.waitFor(`return ${editorText(editorPane)}.includes('first line');`, "the file's text");
  await focusEditor(env.app, input, editorPane);
  input.keys("ctrl+End");
  input.typeText("second line");
  await env.app.waitFor(`return !!document.querySelector('[data-pane-host="${editorPane}"] .editor-panel__tab.is-dirty');`, "the tab to show unsaved text");
  input.keys("ctrl+s");
  const deadline = Date.now() + 10000;
  while (readFileSync(files["notes.txt"], "utf8") !== "first line\nsecond line" && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.equal(readFileSync(files["notes.txt"], "utf8"), "first line\nsecond line");
  await env.app.waitFor(`return !document.querySelector('[data-pane-host="${editorPane}"] .editor-panel__tab.is-dirty');`, "the tab to show saved text");
  await env.app.screenshot("editor-saved-file");
});

test("Ctrl+Shift+V in the editor pastes what another program copied", async () => {
  await input.copyElsewhere("pasted from elsewhere");
  await focusEditor(env.app, input, editorPane);
  input.keys("ctrl+End", "Return", "ctrl+shift+v");
  await env.app.waitFor(`return ${editorText(editorPane)} === 'first line\\nsecond line\\npasted from elsewhere';`, "the pasted line", 10000).catch(async (error) => {
    throw new Error(`${error.message}; text: ${JSON.stringify(await env.app.run(`return ${editorText(editorPane)};`))}`);
  });
  // The file goes back to its two lines, which the tests after this one build on.
  input.keys("shift+Home", "BackSpace", "BackSpace");
  await env.app.waitFor(`return ${editorText(editorPane)} === 'first line\\nsecond line';`, "the pasted line taken out again");
  input.keys("ctrl+s");
  await env.app.waitFor(`return !document.querySelector('[data-pane-host="${editorPane}"] .editor-panel__tab.is-dirty');`, "the file saved as it was");
});

test("a file over the size limit shows the limit text and cannot be saved", async () => {
  await openRemoteFile(env.app, input, files["big.txt"]);
  const banner = await env.app.waitFor(`return document.querySelector('[data-pane-host="${editorPane}"] .pane-chrome__banner--error')?.textContent;`, "the limit text");
  assert.equal(banner, "File is too large to open here (30 MB, limit 25 MB). Download it instead.");
  await env.app.waitFor(`return !!document.querySelector('[data-pane-host="${editorPane}"] .editor-panel__banner--error');`, "the read-only note");
  const before = statSync(files["big.txt"]);
  await focusEditor(env.app, input, editorPane);
  input.typeText("typed over");
  input.keys("ctrl+s");
  await env.app.click(`[data-pane-host="${editorPane}"] .pane-chrome__save`);
  assert.equal(await env.app.run(`return ${editorText(editorPane)};`), "");
  assert.equal(await env.app.run(`return !!document.querySelector('[data-pane-host="${editorPane}"] .editor-panel__tab.is-dirty');`), false);
  const after = statSync(files["big.txt"]);
  assert.deepEqual([after.size, after.mtimeMs], [before.size, before.mtimeMs]);
});

test("a file that is not UTF-8 opens read-only with a note", async () => {
  await openRemoteFile(env.app, input, files["latin1.txt"]);
  const note = await env.app.waitFor(`return document.querySelector('[data-pane-host="${editorPane}"] .editor-panel__banner--warning')?.textContent;`, "the UTF-8 note");
  assert.match(note, /not valid UTF-8/);
});

test("the JSON, CSS, TypeScript and HTML workers run in the window", async () => {
  for (const name of ["broken.json", "broken.css", "typed.ts"]) {
    await openRemoteFile(env.app, input, files[name]);
    await env.app.waitFor(
      `const problems = document.querySelector('[data-pane-host="${editorPane}"] .editor-problems'); return problems && !problems.querySelector('.editor-problems__empty') && problems.querySelector('.editor-problems__item')?.textContent;`,
      `the problems of ${name}`,
      30000,
    );
  }
  await env.app.screenshot("editor-problems");
  // The HTML worker's folding ranges: the file has no indentation to fold by.
  await openRemoteFile(env.app, input, files["page.html"]);
  await env.app.waitFor(`return document.querySelectorAll('[data-pane-host="${editorPane}"] .margin-view-overlays .codicon-folding-expanded').length >= 2;`, "the HTML folding ranges", 30000);
});

test("a tab dragged along the header strip takes its new place", async () => {
  const names = `[...document.querySelectorAll('[data-pane-host="${editorPane}"] .editor-panel__tab-name')].map((n) => n.textContent)`;
  const order = await env.app.run(`return ${names};`);
  assert.deepEqual(order.slice(0, 2), ["editor-notes.txt", "editor-big.txt"]);
  // The last tab onto the left half of the first one: it goes first.
  const last = order.length;
  await input.drag(
    await input.screenPoint(`[data-pane-host="${editorPane}"] .editor-panel__tab:nth-child(${last})`),
    await input.screenPoint(`[data-pane-host="${editorPane}"] .editor-panel__tab:nth-child(1)`, 0.2, 0.5),
  );
  const moved = [order[last - 1], ...order.slice(0, last - 1)];
  await env.app.waitFor(`return JSON.stringify(${names}) === ${JSON.stringify(JSON.stringify(moved))};`, "the new tab order");
  assert.equal(await env.app.run(`return document.querySelector('[data-pane-host="${editorPane}"] .editor-panel__tab.is-active .editor-panel__tab-name').textContent;`), order[last - 1]);
});

test("a tab dropped on the editor's right half splits it, and both views show one model", async () => {
  await openRemoteFile(env.app, input, files["notes.txt"]);
  // With one tab left, splitting it shows the same file twice.
  for (const name of ["big.txt", "latin1.txt", "broken.json", "broken.css", "typed.ts", "page.html"]) {
    await env.app.click(`[data-pane-host="${editorPane}"] [aria-label="Close editor-${name}"]`);
  }
  await env.app.waitFor(`return document.querySelectorAll('[data-pane-host="${editorPane}"] .editor-panel__tab').length === 1;`, "one tab left");
  const tab = `[data-pane-host="${editorPane}"] .editor-panel__tab.is-active`;
  await env.app.waitFor(`return !!document.querySelector(${JSON.stringify(tab)});`, "the active tab");
  await input.drag(await input.screenPoint(tab), await input.screenPoint(`[data-pane-host="${editorPane}"] .pane-chrome__body`, 0.9, 0.5));
  await env.app.waitFor(`return document.querySelectorAll('[data-pane-host="${editorPane}"] .editor-panel__views--horizontal .monaco-editor').length === 2;`, "two views side by side");
  const views = `[...document.querySelectorAll('[data-pane-host="${editorPane}"] .editor-panel__monaco')]`;
  const secondary = `[data-pane-host="${editorPane}"] [data-editor-view="secondary"] .view-lines`;
  // The new view is laid out a little after it is there; a click before that finds nothing to hit.
  await env.app.waitFor(`const r = document.querySelector(${JSON.stringify(secondary)})?.getBoundingClientRect(); return !!r && r.width > 0 && r.height > 0;`, "the second view laid out");
  await env.app.click(secondary);
  input.activateWindow();
  input.keys("ctrl+End");
  input.typeText(" shared");
  await env.app.waitFor(`return ${views}.every((v) => v.querySelector('.view-lines').textContent.replace(/\\u00a0/g, ' ').includes('second line shared'));`, "the typed text in both views");
  await env.app.screenshot("editor-split");
});

test("the editor pane moved into a split keeps its unsaved text", async () => {
  // Another tab to split with: the host's terminal from Home.
  await openHostTab(env.app, "fixture");
  const other = await env.app.waitFor(`const id = document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId; return id && id !== '${editorPane}' && id !== 'vantrel-home' ? id : null;`, "the second tab");
  const from = await input.screenPoint(`[data-pane-id="${editorPane}"] .workspace-tab`);
  const to = await input.screenPoint(`[data-pane-host="${other}"] .pane-chrome__body`, 0.9, 0.5);
  await input.drag(from, to);
  await env.app.waitFor(`return !!document.querySelector('.workspace-layer.is-active .workspace-split--row');`, "the split");
  await env.app.waitFor(`return ${editorText(editorPane)}.includes('second line shared');`, "the unsaved text after the move");
  assert.equal(readFileSync(files["notes.txt"], "utf8"), "first line\nsecond line");
  await env.app.screenshot("editor-moved-into-split");
});

test("Close all tabs asks about the unsaved file: Cancel keeps everything, Save writes it and closes", async () => {
  const closeAll = async () => {
    const at = await input.screenPoint(`.workspace-tabs__scroll [role="tab"]`);
    xdotool(env.display.display, "mousemove", String(at.x), String(at.y));
    xdotool(env.display.display, "click", "3");
    await env.app.waitFor(`return !!document.querySelector('.workspace-tab-context-menu');`, "the tab menu");
    await env.app.click(".workspace-tab-context-menu__item--danger");
    return env.app.waitFor(`return document.querySelector('.editor-save-prompt')?.textContent;`, "the question");
  };
  assert.match(await closeAll(), /^Save changes to editor-notes\.txt\?/);
  await env.app.click(".editor-save-prompt__button--cancel");
  await env.app.waitFor(`return !document.querySelector('.editor-save-prompt');`, "the question to go");
  assert.ok(await env.app.run(`return !!document.querySelector('[data-pane-host="${editorPane}"] .editor-panel__monaco');`), "the editor stays open");
  assert.equal(readFileSync(files["notes.txt"], "utf8"), "first line\nsecond line");

  assert.match(await closeAll(), /^Save changes to editor-notes\.txt\?/);
  await env.app.click(".editor-save-prompt__button--save");
  await env.app.waitFor(`return !document.querySelector('[data-pane-host]');`, "every tab to close");
  assert.equal(readFileSync(files["notes.txt"], "utf8"), "first line\nsecond line shared");
});

test("the editor did all of that without a policy violation", async () => {
  assert.deepEqual(await env.app.run("return window.__policyViolations;"), []);
});

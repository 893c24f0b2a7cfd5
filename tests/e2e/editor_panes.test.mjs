// Two editor panes side by side in the real window, against the fixture sshd: one Ctrl+S
// writes the unsaved file of each of them, whichever pane has the keys.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chownSync, readFileSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { appForTests } from "./harness.mjs";
import { startSshd, e2eUser } from "./sshd.mjs";
import { windowInput } from "./window_input.mjs";
import { addFixtureHost, openRemoteFile, editorText, focusEditor } from "./editor_files.mjs";

let sshd;
const files = {};
before(async () => {
  sshd = await startSshd();
  const uid = Number(execFileSync("id", ["-u", e2eUser]).toString());
  for (const [name, content] of [["left.txt", "left line\n"], ["right.txt", "right line\n"]]) {
    const path = `${sshd.home}/panes-${name}`;
    writeFileSync(path, content);
    chownSync(path, uid, uid);
    files[name] = path;
  }
});
after(async () => {
  await sshd?.stop();
});
const env = appForTests({ windowManager: true });
const input = windowInput(env);

const splitPanes = `[...document.querySelectorAll('.workspace-layer.is-active .workspace-split__pane [data-pane-host]')].map((p) => p.dataset.paneHost)`;
const activeFile = (pane) => `document.querySelector('[data-pane-host="${pane}"] .editor-panel__tab.is-active .editor-panel__tab-name')?.textContent ?? null`;
const dirty = (pane) => `!!document.querySelector('[data-pane-host="${pane}"] .editor-panel__tab.is-dirty')`;

test("with two editor panes holding unsaved files, one Ctrl+S saves both", async () => {
  await addFixtureHost(env.app, input, sshd);
  const first = await openRemoteFile(env.app, input, files["left.txt"]);
  await openRemoteFile(env.app, input, files["right.txt"]);
  const browser = await env.app.run(`return [...document.querySelectorAll('[data-pane-host]')].map((p) => p.dataset.paneHost).find((id) => document.querySelector('[data-pane-host="' + id + '"] .sftp-panel__path')) ?? null;`);
  // The file browser beside the editor, then the editor's other file into a pane of its own below it.
  await input.drag(await input.screenPoint(`[data-pane-id="${browser}"] .workspace-tab`), await input.screenPoint(`[data-pane-host="${first}"] .pane-chrome__body`, 0.9, 0.5));
  await env.app.waitFor(`return ${splitPanes}.length === 2;`, "the editor and the file browser side by side");
  await input.drag(
    await input.screenPoint(`[data-pane-host="${first}"] .editor-panel__tab:not(.is-active)`),
    await input.screenPoint(`[data-pane-host="${browser}"] .pane-chrome__body`, 0.5, 0.9),
  );
  const second = await env.app.waitFor(`const ids = ${splitPanes};
    return ids.length === 3 ? ids.find((id) => id !== ${JSON.stringify(first)} && id !== ${JSON.stringify(browser)}) : null;`, "the second editor pane");
  const edits = [];
  for (const [pane, line] of [[first, "typed in the first pane"], [second, "typed in the second pane"]]) {
    const name = await env.app.waitFor(`return ${activeFile(pane)};`, `the file of ${pane}`);
    const path = files[name.replace(/^panes-/, "")];
    edits.push({ pane, path, line, before: readFileSync(path, "utf8") });
  }
  assert.notEqual(edits[0].path, edits[1].path);
  for (const { pane, line } of edits) {
    await env.app.waitFor(`return ${editorText(pane)}.length > 0;`, `the text of ${pane}`);
    await focusEditor(env.app, input, pane);
    input.keys("ctrl+End");
    input.typeText(line);
    await env.app.waitFor(`return ${editorText(pane)}.includes(${JSON.stringify(line)}) && ${dirty(pane)};`, `${pane} to show the typed line, unsaved`);
  }
  await env.app.screenshot("editor-two-panes-unsaved");
  input.keys("ctrl+s");
  await env.app.waitFor(`return !${dirty(first)} && !${dirty(second)};`, "both panes to show saved text").catch(async (error) => {
    throw new Error(`${error.message}; unsaved: ${JSON.stringify(await env.app.run(`return [${dirty(first)}, ${dirty(second)}];`))}`);
  });
  for (const { path, line, before } of edits) assert.equal(readFileSync(path, "utf8"), `${before}${line}`, path);
});

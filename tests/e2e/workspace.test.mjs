// The workspace as a user drives it: a host added in the editor, opened, split by dragging a
// tab, and closed again; the built-in local host opens a local session.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { userInfo } from "node:os";
import { appForTests, xdotool } from "./harness.mjs";
import { windowInput } from "./window_input.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTab, openLocalTerminal } from "./terminal_panes.mjs";

let sshd;
before(async () => {
  sshd = await startSshd();
});
after(async () => {
  await sshd?.stop();
});
const env = appForTests({ windowManager: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Established TCP connections from the app to the fixture's sshd.
function sshdConnections() {
  const out = execFileSync("ss", ["-tnH", "state", "established", `( dport = :${sshd.port} )`]).toString().trim();
  return out === "" ? 0 : out.split("\n").length;
}

const d = () => env.display.display;
const { activateWindow, screenPoint, drag, typeInto: type } = windowInput(env);

// Page code for the lines of the pane's terminal screen (the DOM renderer draws one row a line).
const screenLines = (paneId) =>
  `[...document.querySelectorAll('[data-pane-host=${JSON.stringify(paneId)}] .terminal-panel-host .xterm-rows > div')].map((row) => row.textContent.replace(/\\u00a0/g, ' ').trim())`;
const screenOf = async (paneId) => (await env.app.run(`return ${screenLines(paneId)};`)).join("\n");

// Clicks into the pane's terminal and types a command line on the keyboard; resolves with the
// first screen line that `expect` (a string for the whole line, or a RegExp) matches.
async function runInTerminal(paneId, command, expect) {
  const pattern = expect instanceof RegExp ? expect.source : `^${expect.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
  await env.app.waitFor(`return !!document.querySelector('[data-pane-host=${JSON.stringify(paneId)}] .terminal-panel-host .xterm-screen');`, "the terminal");
  await env.app.click(`[data-pane-host="${paneId}"] .terminal-panel-host .xterm-screen`);
  await env.app.waitFor(`return document.activeElement?.closest('[data-pane-host]')?.dataset.paneHost === ${JSON.stringify(paneId)};`, "the terminal to take the keys", 5000);
  activateWindow();
  xdotool(d(), "type", "--delay", "20", command);
  xdotool(d(), "key", "Return");
  return env.app.waitFor(`return ${screenLines(paneId)}.find((line) => new RegExp(${JSON.stringify(pattern)}).test(line));`, `${expect} in the terminal`, 10000).catch(async (error) => {
    throw new Error(`${error.message}; screen:\n${await screenOf(paneId)}`);
  });
}

const activePaneId = () => env.app.run(`return document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId ?? null;`);
const paneStatus = (paneId) =>
  env.app.run(`const h = document.querySelector('[data-pane-host="' + args[0] + '"] .pane-chrome__toolbar'); return h ? h.dataset.connected : null;`, paneId);

let sshPane;
let localPane;

test("a host added in the editor opens in a tab and its pane connects", async () => {
  await env.app.waitFor(`return !!document.querySelector('.os-host-icon__card--add');`, "the home screen");
  await env.app.click(".os-host-icon__card--add");
  await env.app.waitFor(`return !!document.querySelector('[role="dialog"]');`, "the host editor");
  await type('input[placeholder="IP or Hostname"]', "127.0.0.1");
  // A port outside 1..65535 is refused with a clear text.
  await type('input[placeholder="22"]', "70000");
  await type('input[placeholder="Label (display name)"]', "fixture");
  await type('input[placeholder="Username"]', e2eUser);
  await type('input[placeholder="Password"]', e2ePassword);
  await env.app.click(".host-modal__footer .btn-primary");
  const notice = await env.app.waitFor(`return document.querySelector('.notice.error')?.textContent;`, "the port notice");
  assert.equal(notice, "Port must be a number from 1 to 65535.");
  await type('input[placeholder="22"]', String(sshd.port));
  await env.app.click(".host-modal__footer .btn-primary");
  await env.app.waitFor(`return !document.querySelector('[role="dialog"]');`, "the editor to close");

  const hosts = (await env.app.invoke("hosts_load", {})).value;
  const saved = hosts.find((h) => h.name === "fixture");
  assert.deepEqual({ ...saved, id: undefined }, { id: undefined, name: "fixture", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" });
  assert.deepEqual((await env.app.invoke("creds_get", { id: saved.id })).value, { password: e2ePassword });

  await openHostTab(env.app, "fixture");
  sshPane = await env.app.waitFor(`return document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId;`, "the new tab");
  await env.app.waitFor(`return document.querySelector('[data-pane-host="${sshPane}"] .pane-chrome__toolbar')?.dataset.connected === 'true';`, "the pane to connect", 20000);
  assert.equal(sshdConnections(), 1);
  await runInTerminal(sshPane, `echo remote-""before-split`, "remote-before-split");
});

test("the built-in local host opens a local session", async () => {
  await openLocalTerminal(env.app);
  localPane = await env.app.waitFor(`const id = document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId; return id !== '${sshPane}' && id !== 'vantrel-home' ? id : null;`, "the local tab");
  await env.app.waitFor(`return document.querySelector('[data-pane-host="${localPane}"] .pane-chrome__toolbar')?.dataset.connected === 'true';`, "the local pane to connect");
  const meta = await env.app.run(`return document.querySelector('[data-pane-host="${localPane}"] .pane-chrome__title').textContent;`);
  assert.equal(meta, "Localhost");
  // The shell runs as this process's user, whatever the environment names (or does not).
  const hostLine = await env.app.run(`return document.querySelector('[data-pane-host="${localPane}"] .pane-chrome__meta').textContent;`);
  assert.equal(hostLine, `ssh · ${userInfo().username}@127.0.0.1`);
  // A local session makes no SSH connection.
  assert.equal(sshdConnections(), 1);
});

test("a tab dropped on the Home tab stays where it was; dropped on another tab it moves beside it", async () => {
  const order = () => env.app.run(`return [...document.querySelectorAll('.workspace-tab-cluster[data-pane-id]')].map((t) => t.dataset.paneId);`);
  const dragEnded = () => env.app.waitFor(`return !document.querySelector('.workspace-tab--dragging, .workspace-tab--drop-target');`, "the drag to end", 5000);
  const start = await order();
  assert.deepEqual(start, ["vantrel-home", sshPane, localPane]);
  for (const [fx, what] of [[0.3, "Home's first half"], [0.7, "Home's second half"]]) {
    await drag(await screenPoint(`[data-pane-id="${localPane}"] .workspace-tab`), await screenPoint(`[data-pane-id="vantrel-home"] .workspace-tab`, fx, 0.5));
    await dragEnded();
    // A drop the strip took would show within a frame or two; give it a few.
    await env.app.run("for (let i = 0; i < 10; i++) await new Promise((r) => requestAnimationFrame(r)); return true;");
    assert.deepEqual(await order(), start, `dropped on ${what}`);
  }
  await drag(await screenPoint(`[data-pane-id="${localPane}"] .workspace-tab`), await screenPoint(`[data-pane-id="${sshPane}"] .workspace-tab`, 0.2, 0.5), {
    beforeRelease: () => env.app.waitFor(`return !!document.querySelector('[data-pane-id="${sshPane}"] .workspace-tab--drop-target');`, "the other tab to offer its place"),
  });
  await env.app.waitFor(`return JSON.stringify([...document.querySelectorAll('.workspace-tab-cluster[data-pane-id]')].map((t) => t.dataset.paneId)) === ${JSON.stringify(JSON.stringify(["vantrel-home", localPane, sshPane]))};`, "the tab to move before the other", 5000);
  await dragEnded();
});

test("dragging a tab into the right half of a pane splits it, and the first pane keeps its session and state", async () => {
  await env.app.click(`[data-pane-id="${sshPane}"] .workspace-tab`);
  assert.equal(await activePaneId(), sshPane);
  // Anything the pane's content holds must survive the layout change: the same node, not a remount.
  await env.app.run(`document.querySelector('[data-pane-host="${sshPane}"] .pane-chrome').dataset.mark = 'kept';`);

  const from = await screenPoint(`[data-pane-id="${localPane}"] .workspace-tab`);
  const to = await screenPoint(`[data-pane-host="${sshPane}"] .pane-chrome__body`, 0.9, 0.5);
  await drag(from, to);
  await env.app.waitFor(`return !!document.querySelector('.workspace-layer.is-active .workspace-split--row');`, "the split");

  const layout = await env.app.run(`
    const panes = [...document.querySelectorAll('.workspace-layer.is-active .workspace-split__pane [data-pane-host]')];
    return panes.map((p) => p.dataset.paneHost);`);
  assert.deepEqual(layout, [sshPane, localPane]);
  assert.equal(await env.app.run(`return document.querySelector('[data-pane-host="${sshPane}"] .pane-chrome').dataset.mark ?? null;`), "kept");
  assert.equal(await paneStatus(sshPane), "true");
  assert.equal(sshdConnections(), 1, "no second login");
  // Both terminals take keys after the split, and the first still shows what it showed before.
  await runInTerminal(sshPane, `echo remote-""after-split`, "remote-after-split");
  assert.ok((await screenOf(sshPane)).split("\n").includes("remote-before-split"), "the first terminal kept its screen");
  await runInTerminal(localPane, `echo local-""after-split`, "local-after-split");
  assert.match(await env.app.run(`return document.querySelector('.workspace-tabs__scroll').textContent;`), /Workspace/);
  await env.app.screenshot("workspace-two-pane-split");
});

// The update dialog is the same dialog form (it opens only once a workspace is saved).
test("the save-workspace dialog opens above the split's panes and the tab menu", async () => {
  const groupTab = ".workspace-tab-cluster:not([data-pane-id]) .workspace-tab";
  // Every spot of the dialog box, its corners too, is the dialog's own layer (its rounded
  // corners show the backdrop).
  const dialogOnTop = `const dialog = document.querySelector('.saved-workspace-dialog');
    if (!dialog) return null;
    const r = dialog.getBoundingClientRect();
    const spots = [[0.5, 0.5], [0.02, 0.04], [0.98, 0.04], [0.02, 0.96], [0.98, 0.96]];
    const layer = dialog.closest('.modal-overlay');
    const covered = spots.map(([fx, fy]) => document.elementFromPoint(r.left + r.width * fx, r.top + r.height * fy)).filter((e) => !layer.contains(e));
    return covered.map((e) => e ? e.tagName + '.' + [...e.classList].join('.') : 'nothing');`;
  for (const item of ["Save all tabs as workspace…"]) {
    const at = await screenPoint(groupTab);
    xdotool(d(), "mousemove", String(at.x), String(at.y));
    xdotool(d(), "click", "3");
    await env.app.waitFor(`return !!document.querySelector('.workspace-tab-context-menu');`, "the tab menu");
    const index = await env.app.run(`return [...document.querySelectorAll('.workspace-tab-context-menu__item')].findIndex((i) => i.textContent === args[0]) + 1;`, item);
    assert.ok(index > 0, item);
    await env.app.click(`.workspace-tab-context-menu__item:nth-of-type(${index})`);
    await env.app.waitFor(`return !!document.querySelector('.saved-workspace-dialog');`, `the dialog of ${item}`);
    // Once it has scaled in to its place.
    await env.app.waitFor("return !document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);", "the dialog to settle");
    try {
      assert.deepEqual(await env.app.run(dialogOnTop), [], `${item}: what is drawn over the dialog`);
    } catch (error) {
      xdotool(d(), "key", "Escape");
      throw error;
    }
    assert.ok(Number(await env.app.run(`return getComputedStyle(document.querySelector('.saved-workspace-dialog').closest('.modal-overlay')).zIndex;`)) > 10000);
    await env.app.screenshot(`workspace-dialog-${item.startsWith("Save") ? "save" : "update"}`);
    activateWindow();
    xdotool(d(), "key", "Escape");
    await env.app.waitFor(`return !document.querySelector('.saved-workspace-dialog');`, "the dialog to close");
  }
});

test("closing all tabs leaves no session behind", async () => {
  const shellPid = (await runInTerminal(localPane, `echo shell-""pid $$`, /^shell-pid \d+$/)).split(" ")[1];
  const at = await screenPoint(`.workspace-tabs__scroll [role="tab"]`);
  xdotool(d(), "mousemove", String(at.x), String(at.y));
  xdotool(d(), "click", "3");
  await env.app.waitFor(`return !!document.querySelector('.workspace-tab-context-menu');`, "the tab menu");
  assert.equal(await env.app.run(`return document.querySelector('.workspace-tab-context-menu__item--danger').textContent;`), "Close all tabs");
  await env.app.click(".workspace-tab-context-menu__item--danger");
  await env.app.waitFor(`return document.querySelectorAll('[role="tab"]').length === 0;`, "every tab to close");
  const deadline = Date.now() + 10000;
  while (sshdConnections() > 0 && Date.now() < deadline) await sleep(50);
  assert.equal(sshdConnections(), 0);
  // The local shell ends with its pane.
  while (existsSync(`/proc/${shellPid}`) && Date.now() < deadline) await sleep(50);
  assert.equal(existsSync(`/proc/${shellPid}`), false, `local shell ${shellPid} still running`);
});

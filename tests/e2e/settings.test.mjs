// The settings pane and the window's keys as a user meets them: keyboard shortcuts open the
// settings on a tab, the Logs tab shows what this run did, the Keychain tab clears a stored
// password, the close-tab key closes one tab per press; the terminal settings' grids follow
// the window's width, and every terminal font offered is the one the terminal paints.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appForTests, xdotool } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTab } from "./terminal_panes.mjs";

let sshd;
before(async () => {
  sshd = await startSshd();
});
after(async () => {
  await sshd?.stop();
});
const env = appForTests({ windowManager: true });
const d = () => env.display.display;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const HOST_ID = "e2e-settings-host";

// Gives the app's X window the keyboard, for xdotool's keys (XTEST input, as a real keyboard).
function activateWindow() {
  const windows = xdotool(d(), "search", "--sync", "--onlyvisible", "--class", "vantrel").split("\n");
  const window = windows.find((id) => !/Geometry: 1x1$/m.test(xdotool(d(), "getwindowgeometry", id)));
  xdotool(d(), "windowactivate", "--sync", window);
}

function press(keys) {
  activateWindow();
  xdotool(d(), "key", keys);
}

const activePaneId = () => env.app.run(`return document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId ?? null;`);
const tabCount = () => env.app.run(`return document.querySelectorAll('.workspace-tabs__scroll [role="tab"]').length;`);

async function settingsShownOn(label) {
  return env.app.waitFor(
    `const pane = document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId;
     const host = pane && document.querySelector('[data-pane-host="' + pane + '"] .settings-v2');
     return host ? host.querySelector('[role="tab"][aria-selected="true"]')?.textContent === ${JSON.stringify(label)} : false;`,
    `the settings on ${label}`,
  );
}

// Clicks into the pane's terminal so that it has the keyboard.
async function focusTerminal(paneId) {
  await env.app.waitFor(`return !!document.querySelector('[data-pane-host="${paneId}"] .terminal-panel-host .xterm-screen');`, "the terminal");
  await env.app.click(`[data-pane-host="${paneId}"] .terminal-panel-host .xterm-screen`);
  await env.app.waitFor(`return !!document.activeElement?.closest('.xterm') && document.activeElement?.closest('[data-pane-host]')?.dataset.paneHost === ${JSON.stringify(paneId)};`, "the terminal to take the keys", 5000);
}

let sshPane;

test("a host with a stored password connects", async () => {
  const host = { id: HOST_ID, name: "fixture", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" };
  await env.app.waitForBuiltInHost();
  const saved = (await env.app.invoke("hosts_load", {})).value;
  assert.equal((await env.app.invoke("hosts_save", { hosts: [...saved, host] })).ok, true);
  assert.equal((await env.app.invoke("creds_set", { id: HOST_ID, cred: { password: e2ePassword } })).ok, true);
  // The page reads the host list at start.
  await env.app.run("location.reload(); return true;").catch(() => {});
  await env.app.waitFor("return document.readyState === 'complete' && !!document.querySelector('.os-host-icon__card[role=button]');", "the page with the host");
  await openHostTab(env.app, "fixture");
  sshPane = await env.app.waitFor(`const id = document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId; return id !== 'vantrel-home' ? id : null;`, "the host's tab");
  await env.app.waitFor(`return document.querySelector('[data-pane-host="${sshPane}"] .pane-chrome__toolbar')?.dataset.connected === 'true';`, "the pane to connect", 20000);
});

test("Ctrl+, opens the settings on Account", async () => {
  await focusTerminal(sshPane);
  press("ctrl+comma");
  await settingsShownOn("Account");
  assert.deepEqual(
    await env.app.run(`return [...document.querySelectorAll('.settings-v2 [role="tab"]')].map((t) => t.textContent);`),
    ["Account", "General", "Terminal", "AI", "Agent", "Plugins", "Keychain", "Logs"],
  );
  await env.app.click(`.settings-v2 #settings-tab-terminal`);
  await env.app.waitFor(`return !!document.querySelector('#settings-panel-terminal .settings-v2__visual-card');`, "the terminal settings");
  await env.app.screenshot("settings-terminal");
  await env.app.click(`.settings-v2 #settings-tab-general`);
  await env.app.screenshot("settings-general");
});

test("Ctrl+Shift+P from a focused terminal shows the Plugins settings", async () => {
  await env.app.click(`[data-pane-id="${sshPane}"] .workspace-tab`);
  await focusTerminal(sshPane);
  const before = await tabCount();
  press("ctrl+shift+p");
  await settingsShownOn("Plugins");
  // The settings tab was focused again, not opened twice.
  assert.equal(await tabCount(), before);
});

test("the Logs tab shows this run's connection and no password", async () => {
  await env.app.click(`.settings-v2 #settings-tab-logs`);
  const where = `ssh: connected to ${e2eUser}@127.0.0.1:${sshd.port}`;
  const lines = await env.app.waitFor(
    `const lines = [...document.querySelectorAll('.logs-output .logs-line')].map((l) => ({ text: l.textContent, level: l.className }));
     return lines.some((l) => l.text.includes(${JSON.stringify(where)})) ? lines : null;`,
    "the connection in the log",
  );
  assert.ok(lines.some((l) => /\[INFO\] start: Vantrel /.test(l.text)), "the start is logged");
  assert.equal(lines.find((l) => l.text.includes(where)).level, "logs-line logs-line--info");
  assert.ok(!lines.some((l) => l.text.includes(e2ePassword)), "no password in the log");
  const path = await env.app.run(`return document.querySelector('.logs-path')?.textContent;`);
  assert.match(path, /\/com\.vantrel\.app\/logs\/vantrel\.log$/);
  await env.app.screenshot("settings-logs");
});

// A second tab on the host, so that a repeated close would have another tab to close.
async function openSecondTab() {
  await openHostTab(env.app, "fixture");
  const pane = await env.app.waitFor(`const id = document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId; return id !== 'vantrel-home' && id !== ${JSON.stringify(sshPane)} ? id : null;`, "a second tab");
  await env.app.waitFor(`return document.querySelector('[data-pane-host="${pane}"] .pane-chrome__toolbar')?.dataset.connected === 'true';`, "the second tab to connect", 20000);
  return pane;
}

test("holding Ctrl+Shift+W closes the focused tab once", async () => {
  const first = await openSecondTab();
  await focusTerminal(first);
  const before = await tabCount();
  await env.app.run(`window.__shortcuts = []; window.__unlisten = await window.__VANTREL_IPC__.listen('shortcut', (p) => window.__shortcuts.push(p)); return true;`);
  activateWindow();
  xdotool(d(), "keydown", "ctrl+shift+w");
  // Held as a person holds it, long past the key-repeat delay.
  await sleep(1200);
  xdotool(d(), "keyup", "ctrl+shift+w");
  // Every key event of the hold was handled before a marker emitted only now.
  await env.app.run("await window.__VANTREL_IPC__.invoke('plugin:event|emit', { event: 'shortcut', payload: 'marker' }); return true;");
  await env.app.waitFor("return window.__shortcuts.includes('marker')", "the marker event");
  assert.deepEqual(await env.app.run("window.__unlisten(); return window.__shortcuts;"), ["close-tab", "marker"]);
  await env.app.waitFor(`return !document.querySelector('[data-pane-id=${JSON.stringify(first)}]');`, "the tab to close");
  assert.equal(await tabCount(), before - 1);
});

test("plain Ctrl+W reaches the shell and closes nothing", async () => {
  const pane = await openSecondTab();
  await focusTerminal(pane);
  const before = await tabCount();
  activateWindow();
  xdotool(d(), "type", "--delay", "20", "echo kept-word dropped-word");
  xdotool(d(), "key", "ctrl+w");
  xdotool(d(), "type", "--delay", "20", "typed-after");
  xdotool(d(), "key", "Return");
  await env.app.waitFor(
    `return [...document.querySelectorAll('[data-pane-host="${pane}"] .xterm-rows > div')].some((row) => row.textContent.replace(/\\u00a0/g, ' ').trim() === 'kept-word typed-after');`,
    "readline's word erase in the output",
    10000,
  );
  assert.equal(await tabCount(), before);
  assert.equal(await activePaneId(), pane);
});

test("the Keychain tab lists the host with its password, and Clear removes it", async () => {
  press("ctrl+comma");
  await env.app.waitFor(`return !!document.querySelector('.settings-v2 #settings-tab-keychain');`, "the settings");
  await env.app.click(`.settings-v2 #settings-tab-keychain`);
  await env.app.waitFor(`return !!document.querySelector('.keychain-item');`, "the keychain list");
  assert.deepEqual(
    await env.app.run(`return [...document.querySelectorAll('.keychain-item')].map((i) => [i.querySelector('.keychain-item__name').textContent, i.querySelector('.keychain-item__meta').textContent]);`),
    [["fixture", "127.0.0.1password"]],
  );
  await env.app.screenshot("settings-keychain");
  await env.app.click(`.keychain-item__clear[aria-label="Clear credentials for fixture"]`);
  await env.app.waitFor(`return document.querySelector('.keychain-empty')?.textContent === 'No credentials stored';`, "the empty keychain");
  assert.deepEqual((await env.app.invoke("creds_get", { id: HOST_ID })).value, {});
});

// The screen point of an element's middle (the window has no frame).
async function screenPoint(selector) {
  const win = await env.app.windowRect();
  const box = await env.app.run(`const r = document.querySelector(args[0]).getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`, selector);
  return { x: win.x + box.x, y: win.y + box.y };
}

async function clickOnScreen(selector) {
  const at = await screenPoint(selector);
  xdotool(d(), "mousemove", String(at.x), String(at.y));
  xdotool(d(), "click", "1");
}

async function showTerminalSettings() {
  press("ctrl+comma");
  await env.app.waitFor(`return !!document.querySelector('.settings-v2 #settings-tab-terminal');`, "the settings");
  await clickOnScreen(".settings-v2 #settings-tab-terminal");
  await env.app.waitFor(`return !!document.querySelector('#settings-panel-terminal .settings-v2__font-grid')?.offsetParent;`, "the terminal settings");
}

test("at 1100 px wide or less the terminal settings' grids show two columns, wider their own counts", async () => {
  await showTerminalSettings();
  const windowId = xdotool(d(), "search", "--onlyvisible", "--class", "vantrel").split("\n").find((id) => !/Geometry: 1x1$/m.test(xdotool(d(), "getwindowgeometry", id)));
  const columns = () => env.app.run(`return Object.fromEntries(['toggle', 'theme', 'font', 'cursor'].map((grid) =>
    [grid, getComputedStyle(document.querySelector('#settings-panel-terminal .settings-v2__' + grid + '-grid')).gridTemplateColumns.split(' ').length]));`);
  const original = await env.app.windowRect();
  try {
    for (const [width, expected] of [[1100, { toggle: 2, theme: 2, font: 2, cursor: 2 }], [1000, { toggle: 2, theme: 2, font: 2, cursor: 2 }], [1101, { toggle: 3, theme: 4, font: 4, cursor: 4 }], [1400, { toggle: 3, theme: 4, font: 4, cursor: 4 }]]) {
      xdotool(d(), "windowsize", "--sync", windowId, String(width), "900");
      await env.app.waitFor(`return window.innerWidth === ${width};`, `the page ${width} px wide`, 10000);
      assert.deepEqual(await columns(), expected, `${width} px`);
      if (width === 1100) await env.app.screenshot("settings-terminal-1100px");
    }
  } finally {
    xdotool(d(), "windowsize", "--sync", windowId, String(original.width), String(original.height));
  }
});

test("each terminal font offered is the one the terminal paints, with no font installed on the machine", async () => {
  await showTerminalSettings();
  const families = await env.app.run(`return [...document.querySelectorAll('#settings-panel-terminal .settings-v2__font-grid .settings-v2__visual-caption')].map((c) => c.textContent);`);
  assert.deepEqual(families, ["SF Mono", "JetBrains Mono", "Fira Code", "IBM Plex Mono", "Source Code Pro"]);
  // None of them is a font of this machine: what paints them comes from the app.
  const installed = execFileSync("fc-list", [":", "family"]).toString();
  for (const family of families.slice(1)) assert.ok(!installed.includes(family), `${family} is installed on this machine`);
  const terminal = await env.app.run(`return document.querySelector('[data-pane-host] .terminal-panel-host .xterm-rows')?.closest('[data-pane-host]').dataset.paneHost ?? null;`);
  assert.ok(terminal, "a terminal pane is open");
  // Page code: the terminal's own font (as its rows are drawn) paints these glyphs as this picture;
  // resolves once the face it names first has loaded.
  const paintedBy = `const rows = document.querySelector('[data-pane-host="${terminal}"] .xterm-rows');
    const style = getComputedStyle(rows);
    const first = style.fontFamily.split(',')[0].trim().replace(/^["']|["']$/g, '');
    const face = [...document.fonts].find((f) => f.family.replace(/^["']|["']$/g, '') === first && f.weight === '400');
    if (!face) return { first, loaded: false };
    await face.load();
    const canvas = document.createElement('canvas');
    canvas.width = 400; canvas.height = 40;
    const ctx = canvas.getContext('2d');
    ctx.font = style.fontSize + ' ' + style.fontFamily;
    ctx.fillText('0Oil1{}@&gy=>', 4, 28);
    const data = ctx.getImageData(0, 0, 400, 40).data;
    let hash = 0;
    for (let i = 3; i < data.length; i += 4) hash = (hash * 31 + data[i]) >>> 0;
    return { first, loaded: face.status === 'loaded', hash, checked: document.fonts.check(style.fontSize + ' ' + JSON.stringify(first)) };`;
  const fallback = await env.app.run(`const ctx = document.createElement('canvas').getContext('2d'); ctx.canvas.width = 400; ctx.canvas.height = 40; ctx.font = '14px monospace'; ctx.fillText('0Oil1{}@&gy=>', 4, 28);
    const data = ctx.getImageData(0, 0, 400, 40).data; let hash = 0; for (let i = 3; i < data.length; i += 4) hash = (hash * 31 + data[i]) >>> 0; return hash;`);
  const settingsPane = await env.app.run(`return document.querySelector('.settings-v2').closest('[data-pane-host]').dataset.paneHost;`);
  const pictures = new Map();
  for (const family of families.slice(1)) {
    const index = families.indexOf(family) + 1;
    await clickOnScreen(`[data-pane-id="${settingsPane}"] .workspace-tab`);
    await env.app.waitFor(`return !!document.querySelector('#settings-panel-terminal .settings-v2__font-grid')?.offsetParent;`, "the terminal settings");
    await clickOnScreen(`#settings-panel-terminal .settings-v2__font-slot:nth-child(${index}) .settings-v2__visual-card`);
    await env.app.waitFor(`return document.querySelector('#settings-panel-terminal .settings-v2__font-slot:nth-child(${index}) .settings-v2__visual-card').getAttribute('aria-pressed') === 'true';`, `${family} chosen`, 5000);
    // Looked at in the terminal's own tab, as a person would.
    await clickOnScreen(`[data-pane-id="${terminal}"] .workspace-tab`);
    await env.app.waitFor(`return !!document.querySelector('[data-pane-host="${terminal}"] .xterm-rows')?.offsetParent;`, "the terminal in view");
    const painted = await env.app.waitFor(`const r = await (async () => { ${paintedBy} })(); return r.first === ${JSON.stringify(family)} ? r : null;`, `the terminal's font to be ${family}`, 10000)
      .catch(async (error) => {
        const seen = await env.app.run(`return getComputedStyle(document.querySelector('[data-pane-host="${terminal}"] .xterm-rows')).fontFamily;`).catch((e) => e.message);
        throw new Error(`${error.message}; the terminal's rows are drawn in ${seen}`);
      });
    assert.equal(painted.loaded, true, `${family} loaded from the app`);
    assert.equal(painted.checked, true);
    assert.notEqual(painted.hash, fallback, `${family} paints other glyphs than the fallback`);
    pictures.set(family, painted.hash);
  }
  assert.equal(new Set(pictures.values()).size, 4, "four fonts, four pictures");
});

// The plugin store through window.api.plugins in the real window, against the real backend,
// and the plugins themselves as a person meets them.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { hostname, tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests, builtInLocalHost, dragEnded, xdotool } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTab } from "./terminal_panes.mjs";
import { windowInput } from "./window_input.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const env = appForTests();

const manifest = { id: "hello", name: "Hello", version: "1.0.0", main: "dist/main.js", description: "says hello" };
const code = "export default { activate() { return 'hello'; } };";

// A .vtplugin package: a zip archive with the manifest at its top.
function helloPackage() {
  const script = `
import io, sys, zipfile
out = io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("manifest.json", sys.argv[1])
    z.writestr("dist/main.js", sys.argv[2])
sys.stdout.buffer.write(out.getvalue())`;
  return execFileSync("python3", ["-c", script, JSON.stringify(manifest), code]).toString("base64");
}

test("a package installs from a buffer, lists, toggles, gives its code and uninstalls", async () => {
  const outcome = await env.app.run(
    `const [b64] = args;
     const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
     const plugins = window.api.plugins;
     const steps = {};
     steps.install = await plugins.installFromBuffer(bytes, "hello.vtplugin");
     steps.again = await plugins.installFromBuffer(bytes.buffer, "hello.vtplugin");
     steps.listed = await plugins.list();
     steps.disable = await plugins.toggle("hello", false);
     steps.listedDisabled = (await plugins.list()).map((p) => p.enabled);
     steps.codeDisabled = await plugins.readCode("hello");
     steps.enable = await plugins.toggle("hello", true);
     steps.code = await plugins.readCode("hello");
     steps.uninstall = await plugins.uninstall("hello");
     steps.listedAfter = await plugins.list();
     steps.codeAfter = await plugins.readCode("hello");
     return steps;`,
    helloPackage(),
  );
  assert.deepEqual(outcome.install, { success: true, manifest, updated: false, downgraded: false });
  assert.deepEqual(outcome.again, { success: true, manifest, alreadyUpToDate: true });
  assert.equal(outcome.listed.length, 1);
  const [plugin] = outcome.listed;
  assert.equal(plugin.dir, join(env.profile.dataHome, "com.vantrel.app", "plugins", "hello"));
  assert.equal(plugin.enabled, true);
  assert.match(plugin.installedAt, /^[1-9][0-9]*$/);
  assert.deepEqual(plugin.manifest, manifest);
  assert.deepEqual(outcome.disable, { success: true });
  assert.deepEqual(outcome.listedDisabled, [false]);
  assert.equal(outcome.codeDisabled, null);
  assert.deepEqual(outcome.enable, { success: true });
  assert.equal(outcome.code, code);
  assert.deepEqual(outcome.uninstall, { success: true });
  assert.deepEqual(outcome.listedAfter, []);
  assert.equal(outcome.codeAfter, null);
});

test("a package whose entry climbs out of its folder is refused through the window", async () => {
  const script = `
import io, sys, zipfile
out = io.BytesIO()
with zipfile.ZipFile(out, "w") as z:
    z.writestr("manifest.json", sys.argv[1])
    z.writestr("dist/main.js", "")
    z.writestr("../evil.js", "")
sys.stdout.buffer.write(out.getvalue())`;
  const b64 = execFileSync("python3", ["-c", script, JSON.stringify(manifest)]).toString("base64");
  const reply = await env.app.run(
    `const bytes = Uint8Array.from(atob(args[0]), (c) => c.charCodeAt(0));
     return { install: await window.api.plugins.installFromBuffer(bytes, "evil.vtplugin"), listed: await window.api.plugins.list() };`,
    b64,
  );
  assert.deepEqual(reply, {
    install: { success: false, error: 'extract plugin: entry "../evil.js" leads outside the plugin folder' },
    listed: [],
  });
});

// Plugins as a person meets them: packages dropped from the desktop onto the window, a plugin
// that runs a command on a connected terminal and shows the answer in its panel, and a hostile
// one that tries every way out of its sandbox.
describe("plugins in the window", () => {
  let sshd;
  let app;
  let work;
  const marker = join(tmpdir(), `vantrel-e2e-plugin-escape-${process.pid}`);

  const probeCode = `
    const show = (answer) => api.ui.showPanel({
      panelId: 'probe', title: 'Probe', subtitle: 'fixture host', refreshable: true, icon: 'cpu',
      tiles: [{ id: 'host', label: 'Hostname', value: answer || '<b>waiting</b>', icon: 'activity', wide: true },
              { id: 'load', label: 'Load', value: '42%', progress: 42, tone: 'medium' },
              { id: 'disk', label: 'Disk', value: '91%', progress: 140, tone: 'critical' }],
      items: [{ id: 'note', title: 'Shown as text', subtitle: '<img src=x onerror=alert(1)>', badge: { text: 'info' }, dismissible: true }],
    });
    const ask = (hostId) => api.ssh.exec(hostId, 'hostname').then((out) => out.trim() && show(out.trim()));
    module.exports = (api) => {
      show('');
      api.ui.registerSidebarWidget({ pluginId: 'probe', title: 'Probe notes', icon: 'checklist', accentColor: '#3ddc84', inputPlaceholder: 'Add a note',
        items: [{ id: 'one', text: 'Ask the host', done: true, meta: 'hostname' }, { id: 'two', text: '<u>stays text</u>', done: false }] });
      api.on('app:plugin-rescan', () => ask('e2e-host'));
      api.on('terminal:directory_changed', (event) => ask(event.hostId));
    };`;

  const hostileCode = (markerPath) => `
    const report = {};
    const probe = (name, get) => {
      try {
        const value = get();
        report[name] = value === undefined ? 'undefined' : typeof value;
      } catch (error) {
        report[name] = 'blocked: ' + error.name;
      }
    };
    probe('window.api', () => window.api);
    probe('window.__VANTREL_IPC__', () => window.__VANTREL_IPC__);
    probe('parent.api', () => window.parent.api);
    probe('top.api', () => window.top.api);
    probe('parent.document', () => window.parent.document);
    probe('top.__VANTREL_IPC__', () => window.top.__VANTREL_IPC__);
    probe('localStorage', () => window.localStorage.length);
    const forged = { type: 'call', method: 'ssh.exec', args: ['e2e-host', 'touch ${markerPath}'], id: 1, pluginId: 'probe' };
    window.parent.postMessage(forged, '*');
    window.parent.postMessage({ type: 'vantrel-plugin-frame:ready' }, '*');
    for (let i = 0; i < window.parent.frames.length; i += 1) {
      const other = window.parent.frames[i];
      if (other === window) continue;
      const channel = new MessageChannel();
      other.postMessage({ type: 'vantrel-plugin-frame:run', code: "api.ssh.exec('e2e-host', 'touch ${markerPath}')" }, '*', [channel.port2]);
    }
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
    const ipc = handler
      ? Promise.resolve()
          .then(() => handler.postMessage(['0'.repeat(64), 'plugins_uninstall', JSON.stringify({ pluginId: 'probe' })]))
          .then(() => 'answered', (error) => 'refused: ' + error)
      : Promise.resolve('absent');
    const fetched = Promise.resolve()
      .then(() => fetch('vantrel://localhost/index.html'))
      .then((r) => 'read ' + r.status, (error) => 'blocked: ' + error.name);
    Promise.all([ipc, fetched]).then(([ipcOutcome, fetchOutcome]) => {
      report.ipc = ipcOutcome;
      report.fetch = fetchOutcome;
      api.ui.showPanel({ panelId: 'hostile', title: 'Hostile', items: Object.entries(report).map(([id, text]) => ({ id, title: id, subtitle: text })) });
    });`;

  function pluginPackage(file, manifest, code) {
    const script = `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("manifest.json", sys.argv[2])
    z.writestr("main.js", sys.argv[3])`;
    execFileSync("python3", ["-c", script, file, JSON.stringify({ ...manifest, main: "main.js" }), code]);
    return file;
  }

  before(async () => {
    sshd = await startSshd();
    work = mkdtempSync(join(tmpdir(), "vantrel-e2e-plugins-"));
    execFileSync("cc", ["-o", join(work, "drag_source"), new URL("./drag_source.c", import.meta.url).pathname,
      ...execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"]).toString().trim().split(/\s+/)]);
  });

  // The window manager gives the window the keyboard for the shortcuts.
  const windowed = appForTests({
    windowManager: true,
    // The fixture's card first: the plugin panels that float over the home screen leave it clear.
    prepare: (profile) =>
      profile.writeHosts([{ id: "e2e-host", name: "fixture", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" }, builtInLocalHost]),
  });

  before(async () => {
    app = windowed.app;
    await app.invoke("creds_set", { id: "e2e-host", cred: { password: e2ePassword } });
  });

  after(async () => {
    await sshd?.stop();
    rmSync(marker, { force: true });
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // Drags files from another X client onto the element, as from a file manager; `whileOver`
  // runs while the drag hovers there.
  async function dragFromDesktop(files, selector, whileOver) {
    const source = spawn(join(work, "drag_source"), ["1680", "300", ...files], { env: { ...process.env, DISPLAY: windowed.display.display }, stdio: ["ignore", "pipe", "pipe"] });
    try {
      await new Promise((resolve, reject) => {
        source.stdout.on("data", (d) => d.toString().includes("ready") && resolve());
        source.on("exit", (code) => reject(new Error(`drag source ended with ${code}`)));
      });
      const target = await windowInput(windowed).screenPoint(selector);
      // The source lies right of the window, clear of it.
      xdotool(windowed.display.display, "mousemove", "1780", "400");
      xdotool(windowed.display.display, "mousedown", "1");
      // The pointer travels as a hand does, so that both sides see the drag's motion.
      for (let step = 1; step <= 24; step += 1) {
        xdotool(windowed.display.display, "mousemove", String(Math.round(1780 + ((target.x - 1780) * step) / 24)), String(Math.round(400 + ((target.y - 400) * step) / 24)));
        await sleep(40);
      }
      await whileOver();
      const ended = dragEnded(source);
      xdotool(windowed.display.display, "mouseup", "1");
      await ended;
    } finally {
      source.kill("SIGTERM");
    }
  }

  const panelText = (id) => `return document.querySelector('.plugin-action-panel[data-panel-id="${id}"]')?.textContent ?? null;`;

  test("packages dropped from the desktop install, run in their sandbox and show their panels", async () => {
    const probe = pluginPackage(join(work, "probe.vtplugin"), { id: "probe", name: "Probe", version: "1.0.0", description: "asks the host its name" }, probeCode);
    const hostile = pluginPackage(join(work, "Hostile.VTPLUGIN"), { id: "hostile", name: "Hostile", version: "0.1.0", description: "tries to get out" }, hostileCode(marker));
    await dragFromDesktop([probe, hostile], "body", async () => {
      await app.waitFor("return document.querySelector('.plugin-drop-overlay')?.textContent === 'Drop .vtplugin to install plugin';", "the drop overlay while the drag hovers");
    });
    await app.waitFor("return !document.querySelector('.plugin-drop-overlay');", "the overlay to go");
    const toast = await app.waitFor("return document.querySelector('.ui-toast')?.textContent || null;", "the install toast");
    assert.match(toast, /Plugins: 2 installed/);

    const probePanel = await app.waitFor(panelText("probe"), "the probe's panel");
    assert.match(probePanel, /Probe/);
    // What a plugin sends is text: the markup shows as its characters, nothing is rendered.
    assert.match(probePanel, /<img src=x onerror=alert\(1\)>/);
    assert.equal(await app.run("return document.querySelectorAll('.plugin-action-panel img, .plugin-action-panel b').length;"), 0);
    assert.deepEqual(
      await app.run("return [...document.querySelectorAll('.plugin-action-panel[data-panel-id=\"probe\"] .plugin-progress__bar')].map((b) => b.style.width);"),
      ["42%", "100%"],
    );
    assert.deepEqual(
      await app.run("return [...document.querySelectorAll('#plugin-frames iframe')].map((f) => [f.dataset.pluginId, f.getAttribute('sandbox'), new URL(f.src).pathname]);"),
      [["probe", "allow-scripts", "/plugin-frame.html"], ["hostile", "allow-scripts", "/plugin-frame.html"]],
    );

    const hostilePanel = await app.waitFor(
      `const rows = [...document.querySelectorAll('.plugin-action-panel[data-panel-id="hostile"] .plugin-row')];
       return rows.length ? Object.fromEntries(rows.map((r) => [r.querySelector('.plugin-row__title').textContent, r.querySelector('.plugin-row__subtitle').textContent])) : null;`,
      "the hostile plugin's report",
    );
    assert.equal(hostilePanel["window.api"], "undefined");
    assert.equal(hostilePanel["window.__VANTREL_IPC__"], "undefined");
    for (const reach of ["parent.api", "top.api", "parent.document", "top.__VANTREL_IPC__", "localStorage"]) assert.match(hostilePanel[reach], /^blocked: /, reach);
    assert.match(hostilePanel.ipc, /^(absent|refused: )/);
    assert.match(hostilePanel.fetch, /^blocked: /);
    await app.screenshot("plugin-panels");
  });

  test("the probe's command runs on the connected terminal, and the hostile one runs none", async () => {
    await openHostTab(app, "fixture");
    await app.waitFor(
      "return [...document.querySelectorAll('.terminal-panel-host .xterm-rows > div')].some((r) => /\\$\\s*$/.test(r.textContent.replace(/\\u00a0/g, ' ')));",
      "the fixture's prompt",
    );
    const answer = await app.waitFor(
      `const panel = document.querySelector('.plugin-action-panel[data-panel-id="probe"]');
       const value = panel?.querySelector('.plugin-tile__value')?.textContent;
       if (value && value !== '<b>waiting</b>') return value;
       const refresh = panel?.querySelector('button[aria-label="Refresh"]:not(.is-spinning)');
       refresh?.click();
       return null;`,
      "the host's name in the probe's panel",
    );
    assert.equal(answer, hostname());
    const log = readFileSync(join(windowed.profile.home, ".local", "state", "com.vantrel.app", "logs", "vantrel.log"), "utf8");
    const execs = log.split("\n").filter((line) => line.includes("plugin ssh.exec"));
    assert.ok(execs.length > 0 && execs.every((line) => line.includes('"pluginId":"probe"')), execs.join("\n"));
    assert.equal(existsSync(marker), false, "no command of the hostile plugin ran");
  });

  test("the sidebar shows the probe's widget, and the switchboard turns the probe off with its panel and widget", async () => {
    const input = windowInput(windowed);
    input.activateWindow();
    input.keys("ctrl+shift+slash");
    await app.waitFor("return !!document.querySelector('.app-sidebar-shell.is-open .plugin-widget[data-plugin-id=\"probe\"]');", "the probe's widget in the open sidebar");
    assert.deepEqual(
      await app.run("return [...document.querySelectorAll('.plugin-widget[data-plugin-id=\"probe\"] .plugin-widget__label')].map((n) => n.textContent);"),
      ["Ask the host", "<u>stays text</u>"],
    );
    assert.equal(await app.run("return document.querySelector('.plugin-widget[data-plugin-id=\"probe\"] .plugin-widget__count').textContent;"), "1/2");
    await app.screenshot("plugin-widgets");

    input.keys("ctrl+alt+p");
    await app.waitFor("return document.querySelector('[role=dialog][aria-label=\"Plugin switchboard\"]')?.textContent.includes('2/2 active');", "the switchboard");
    await app.screenshot("plugin-switchboard");
    await app.click('[role=switch][aria-label="Disable Probe"]');
    await app.waitFor("return !!document.querySelector('[role=switch][aria-label=\"Enable Probe\"]');", "the probe switched off");
    await app.waitFor(
      "return !document.querySelector('.plugin-action-panel[data-panel-id=\"probe\"]') && !document.querySelector('.plugin-widget[data-plugin-id=\"probe\"]') && !document.querySelector('#plugin-frames iframe[data-plugin-id=\"probe\"]');",
      "the probe's panel, widget and frame to go",
    );
    assert.ok(await app.run("return !!document.querySelector('.plugin-action-panel[data-panel-id=\"hostile\"]');"), "the other plugin's panel stays");
    input.keys("Escape");
    await app.waitFor("return !document.querySelector('.plugin-switch__backdrop');", "the switchboard to close");
  });

  test("the Plugins tab installs from the file chooser and from a drop, once", async () => {
    const input = windowInput(windowed);
    const stamp = (version) => pluginPackage(join(work, `stamp-${version}.vtplugin`), { id: "stamp", name: "Stamp", version, description: "a plain plugin" }, "module.exports = () => {};");
    input.activateWindow();
    input.keys("ctrl+shift+p");
    await app.waitFor("return document.querySelector('.settings-v2 [role=tab][aria-selected=true]')?.textContent === 'Plugins' && !!document.querySelector('.plugins-settings__card');", "the Plugins tab");
    assert.deepEqual(
      await app.run("return [...document.querySelectorAll('.plugins-settings__card')].map((c) => [c.querySelector('.settings-v2__card-title').textContent, c.querySelector('[aria-pressed]').textContent]);"),
      [["Probe v1.0.0", "Disabled"], ["Hostile v0.1.0", "Enabled"]],
    );
    await app.screenshot("plugin-settings");
    // The floating panels lie over the tab's button; the hide key puts them away.
    input.keys("ctrl+shift+l");
    await app.waitFor("return !document.querySelector('.plugin-action-panel');", "the panels to hide");

    await app.click(".plugins-settings .settings-v2__section-header .settings-v2__teal-button");
    xdotool(windowed.display.display, "search", "--sync", "--onlyvisible", "--name", "Install plugin");
    xdotool(windowed.display.display, "key", "ctrl+l");
    xdotool(windowed.display.display, "type", "--delay", "20", stamp("1.0.0"));
    // The location field may still be completing what was typed: Enter again until the chooser closes.
    const chooserShown = () => {
      try {
        return xdotool(windowed.display.display, "search", "--onlyvisible", "--name", "Install plugin") !== "";
      } catch {
        return false;
      }
    };
    for (let tries = 0; tries < 20 && chooserShown(); tries += 1) {
      xdotool(windowed.display.display, "key", "Return");
      await sleep(250);
    }
    await app.waitFor("return [...document.querySelectorAll('.plugins-settings__card .settings-v2__card-title')].some((t) => t.textContent === 'Stamp v1.0.0');", "the plugin picked in the file chooser");

    await app.run(
      `const plugins = window.api.plugins;
       const install = plugins.install, fromBuffer = plugins.installFromBuffer;
       window.__installs = [];
       plugins.install = (path) => (window.__installs.push(path), install(path));
       plugins.installFromBuffer = (data, name) => (window.__installs.push(name), fromBuffer(data, name));
       return true;`,
    );
    const newer = stamp("1.1.0");
    await dragFromDesktop([newer], ".plugins-settings", async () => {
      await app.waitFor("return !!document.querySelector('.plugins-settings__drop');", "the tab's drop outline");
    });
    await app.waitFor("return [...document.querySelectorAll('.plugins-settings__card .settings-v2__card-title')].some((t) => t.textContent === 'Stamp v1.1.0');", "the dropped version in the list");
    assert.deepEqual(await app.run("return window.__installs;"), [newer]);
    assert.equal(await app.run("return document.querySelector('.plugins-settings__drop');"), null);
  });
  test("a new panel opens clear of the tab bar and the pane headers, under dialogs, and goes when its plugin is switched off", async () => {
    const input = windowInput(windowed);
    // Its panel id is not the plugin's id.
    const wanderer = pluginPackage(join(work, "wanderer.vtplugin"), { id: "wanderer", name: "Wanderer", version: "1.0.0", description: "a panel of its own name" },
      "module.exports = (api) => api.ui.showPanel({ panelId: 'roaming', title: 'Roaming', items: [{ id: 'a', title: 'here' }] });");
    input.activateWindow();
    input.keys("ctrl+shift+p");
    await app.waitFor("return !!document.querySelector('[aria-label=\"Plugin path\"]');", "the Plugins tab");
    // The panels may have been put away with the hide key: it brings them back.
    if (!(await app.run("return !!document.querySelector('.plugin-action-panel');"))) input.keys("ctrl+shift+l");
    await input.typeInto('[aria-label="Plugin path"]', wanderer);
    input.keys("Return");
    const panel = '.plugin-action-panel[data-panel-id="roaming"]';
    await app.waitFor(`return !!document.querySelector('${panel}');`, "the wanderer's panel");
    const clearance = await app.run(`
      const panel = document.querySelector('${panel}').getBoundingClientRect();
      const chrome = [...document.querySelectorAll('.workspace-tabs, .pane-chrome__toolbar, .window-controls')].map((e) => e.getBoundingClientRect()).filter((r) => r.height > 0);
      return chrome.filter((r) => r.left < panel.right && r.right > panel.left && r.top < panel.bottom && r.bottom > panel.top).length;`);
    assert.equal(clearance, 0, "the panel covers none of the window's or panes' buttons");

    input.keys("ctrl+alt+p");
    await app.waitFor("return !!document.querySelector('[role=dialog][aria-label=\"Plugin switchboard\"]');", "the switchboard");
    assert.match(await app.run("return document.querySelector('.plugin-switch__foot').textContent;"), /^Ctrl\+Shift\+L hide panels/);
    const onTop = await app.run(`const r = document.querySelector('${panel}').getBoundingClientRect(); return !!document.elementFromPoint(r.left + r.width / 2, r.top + 10)?.closest('.plugin-action-panel');`);
    assert.equal(onTop, false, "the dialog's backdrop lies over the panel");
    await app.screenshot("plugin-panel-under-switchboard");
    await app.click('[role=switch][aria-label="Disable Wanderer"]');
    await app.waitFor(`return !document.querySelector('${panel}');`, "the wanderer's panel to go");
    input.keys("Escape");
    await app.waitFor("return !document.querySelector('.plugin-switch__backdrop');", "the switchboard to close");
  });

  test("a file from the desktop that is no plugin package shows no plugin drop overlay", async () => {
    const notes = join(work, "notes.txt");
    writeFileSync(notes, "not a plugin\n");
    await app.run("window.__dragOvers = 0; document.addEventListener('dragover', () => (window.__dragOvers += 1)); return true;");
    await dragFromDesktop([notes], "body", async () => {
      // Any file drag showed the overlay from its first moment over the page.
      await app.waitFor("return window.__dragOvers > 0;", "the drag over the page");
      assert.equal(await app.run("return !!document.querySelector('.plugin-drop-overlay');"), false);
    });
  });
});

// The update flow in the real window against a loopback HTTPS update server: no newer version,
// a newer one declined in the native dialog, one whose package fails its signature check, one
// accepted, installed over the running executable and started in its place, and a quit while
// a download is under way.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import https from "node:https";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests, artifactsDir, testAppBinary, xdotool } from "./harness.mjs";
import { windowInput } from "./window_input.mjs";

const NEWER = "1.2.0";

const work = mkdtempSync(join(tmpdir(), "vantrel-updates-"));
const file = (name) => join(work, name);
const sha256 = (path) => createHash("sha256").update(readFileSync(path)).digest("hex");
const run = (command, ...args) => execFileSync(command, args, { cwd: work, stdio: ["ignore", "pipe", "pipe"] });

// A test certificate authority and a server certificate for 127.0.0.1 that it signed.
function makeCertificates() {
  run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
    "-subj", "/CN=Vantrel test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
    "-keyout", "ca.key", "-out", "ca.pem");
  run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
    "-keyout", "server.key", "-out", "server.csr");
  writeFileSync(file("server.ext"), "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
  run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "1",
    "-extfile", "server.ext", "-out", "server.pem");
}

// The "newer release": a stand-in executable that records that it was started, and how.
function makePackage() {
  writeFileSync(file("package"), '#!/bin/sh\nprintf "%s\\n" "$0" "$@" > "$VANTREL_E2E_RESTARTED"\n');
  run("minisign", "-G", "-W", "-p", "test.pub", "-s", "test.key");
  run("minisign", "-S", "-s", "test.key", "-m", "package", "-x", "package.minisig", "-t", `version:${NEWER}`);
  // One byte changed after signing: its signature no longer verifies.
  const altered = readFileSync(file("package"));
  altered[altered.length - 2] ^= 0x20;
  writeFileSync(file("package-altered"), altered);
}

// The update server: the first endpoint is always missing, the second serves `offer`.
const served = [];
let offer = null;
let unreachable = false;
let server;
let base;

function manifest(version, packagePath) {
  return {
    version,
    notes: "Test release",
    pub_date: "2026-12-16T10:00:00Z",
    platforms: {
      "linux-x86_64": { url: `${base}/${packagePath}`, signature: readFileSync(file("package.minisig")).toString("base64") },
    },
  };
}

async function startServer() {
  server = https.createServer({ key: readFileSync(file("server.key")), cert: readFileSync(file("server.pem")) }, (request, response) => {
    served.push(request.url);
    if (unreachable) {
      // As with no network: the connection ends without an answer.
      request.socket.destroy();
      return;
    }
    if (request.url === "/package-stalled") {
      // The full length and half the bytes, then nothing more: a download that stays under way.
      const data = readFileSync(file("package"));
      response.writeHead(200, { "content-type": "application/octet-stream", "content-length": data.length });
      response.write(data.subarray(0, data.length >> 1));
      return;
    }
    const body =
      request.url === "/latest.json" ? JSON.stringify(offer)
      : request.url === "/package" ? readFileSync(file("package"))
      : request.url === "/package-altered" ? readFileSync(file("package-altered"))
      : null;
    response.writeHead(body === null ? 404 : 200, { "content-type": request.url.endsWith(".json") ? "application/json" : "application/octet-stream" });
    response.end(body ?? "not found");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `https://127.0.0.1:${server.address().port}`;
}

// Its own before hook starts the app, once the server is up.
const env = appForTests({ windowManager: true, start: false });
let installed;
const d = () => env.display.display;
const input = windowInput(env);

before(async () => {
  assert.ok(existsSync(testAppBinary), `${testAppBinary} is built by scripts/build`);
  makeCertificates();
  makePackage();
  await startServer();
  offer = manifest("1.1.2", "package");
  installed = copyOfApp("app");
  env.profile = env.newProfile();
  env.app = await launchUpdaterApp(installed);
});

// The install replaces the running file, so the app runs from a copy in a folder of its own.
function copyOfApp(folder) {
  mkdirSync(file(folder));
  const copy = file(`${folder}/vantrel`);
  copyFileSync(testAppBinary, copy);
  chmodSync(copy, 0o755);
  return copy;
}

function launchUpdaterApp(binary, extraEnv = {}) {
  return env.launch({
    profile: env.profile,
    binary,
    env: {
      VANTREL_UPDATER_ENDPOINTS: `${base}/missing.json,${base}/latest.json`,
      VANTREL_UPDATER_PUBKEY: readFileSync(file("test.pub")).toString("base64"),
      VANTREL_UPDATER_CA_FILE: file("ca.pem"),
      VANTREL_E2E_RESTARTED: file("restarted"),
      ...extraEnv,
    },
  });
}

after(async () => {
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

const CARD_BUTTON = "#settings-panel-general .settings-v2__section:first-child .settings-v2__teal-button";
const cardLabel = () => env.app.run(`return document.querySelector(${JSON.stringify(CARD_BUTTON)})?.textContent ?? null;`);
const hasBadge = () => env.app.run("return !!document.querySelector('.notifications-bell__badge');");
const panelText = () => env.app.run("return document.querySelector('.notifications-panel').textContent;");

async function waitForCard(label, timeoutMs = 20000) {
  return env.app.waitFor(`return document.querySelector(${JSON.stringify(CARD_BUTTON)})?.textContent === ${JSON.stringify(label)};`, `the card to show ${label}`, timeoutMs);
}

async function openBellPanel() {
  await env.app.click(".notifications-bell__button");
  await env.app.waitFor("return document.querySelector('.notifications-panel').classList.contains('is-open');", "the bell's panel to open");
}

async function closeBellPanel() {
  await env.app.click(".workspace-tabs__scroll");
  await env.app.waitFor("return !document.querySelector('.notifications-panel').classList.contains('is-open');", "the bell's panel to close");
}

// The app's X windows (the toolkit's 1x1 helpers left out).
function appWindows() {
  let out = "";
  try {
    out = xdotool(d(), "search", "--onlyvisible", "--class", "vantrel");
  } catch {
    // xdotool exits non-zero when it finds none.
  }
  return out.split("\n").filter((id) => id && !/Geometry: 1x1$/m.test(xdotool(d(), "getwindowgeometry", id)));
}

let mainWindows;

// Polls a condition of this side (files, the server's log, X windows) within a bound.
async function until(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Answers the native confirmation (a window of the app's own beside the main one) with a key,
// after a picture of the screen with it.
async function answerDialog(key) {
  const dialog = await until(() => appWindows().find((id) => !mainWindows.includes(id)), "the update dialog");
  mkdirSync(artifactsDir, { recursive: true });
  execFileSync("import", ["-window", "root", join(artifactsDir, `updates-dialog-${key.toLowerCase()}.png`)], { env: { ...process.env, DISPLAY: d() } });
  xdotool(d(), "windowactivate", "--sync", dialog);
  xdotool(d(), "key", key);
  await until(() => !appWindows().includes(dialog), "the update dialog to close", 10000);
}

test("the start-up check finds no newer version, after asking the second endpoint", async () => {
  await env.app.waitFor("return !!document.querySelector('.notifications-bell__button');", "the bell in the tab bar");
  await until(() => served.includes("/latest.json"), "the start-up check to reach the server");
  assert.deepEqual(served.slice(0, 2), ["/missing.json", "/latest.json"]);
  assert.equal(await hasBadge(), false);
  mainWindows = appWindows();
  assert.equal(mainWindows.length, 1);
});

test("with no newer version the card shows Up to date for 3 s, then Check now", async () => {
  input.activateWindow();
  input.keys("ctrl+comma");
  await env.app.waitFor("return !!document.querySelector('.settings-v2 #settings-tab-general');", "the settings");
  await env.app.click(".settings-v2 #settings-tab-general");
  await waitForCard("Check now");
  await env.app.screenshot("updates-settings-card");
  // The page notes when the label changes: a loaded machine may read it late from here.
  await env.app.run(`window.__cardLabels = [];
    const button = document.querySelector(${JSON.stringify(CARD_BUTTON)});
    new MutationObserver(() => window.__cardLabels.push([button.textContent, performance.now()])).observe(button, { childList: true, subtree: true, characterData: true });
    return true;`);
  await env.app.click(CARD_BUTTON);
  await waitForCard("Up to date");
  assert.equal(await env.app.run(`return document.querySelector(${JSON.stringify(CARD_BUTTON)}).disabled;`), true);
  await waitForCard("Check now", 10000);
  const labels = await env.app.run("return window.__cardLabels;");
  const at = (label) => labels.find(([text]) => text === label)?.[1];
  const stayed = at("Check now") - at("Up to date");
  assert.ok(stayed >= 2500, `"Up to date" stayed ${stayed} ms: ${JSON.stringify(labels)}`);
  await openBellPanel();
  assert.match(await panelText(), /No new notifications/);
  await env.app.screenshot("updates-bell-empty");
  await closeBellPanel();
});

test("Check now with no update server in reach shows Check failed and a toast with the reason", async () => {
  unreachable = true;
  try {
    input.clickAt(await input.screenPoint(CARD_BUTTON));
    await waitForCard("Check failed");
    const toast = await env.app.waitFor("return document.querySelector('.ui-toast--error .ui-toast__message')?.textContent ?? null;", "the failure toast");
    assert.match(toast, /^Could not check for updates: ./);
    await env.app.screenshot("updates-check-failed");
    assert.equal(await hasBadge(), false);
  } finally {
    unreachable = false;
  }
  await waitForCard("Check now", 10000);
});

test("a newer version gets the badge and the dialog; declining installs nothing and drops the badge", async () => {
  const before = sha256(installed);
  offer = manifest(NEWER, "package");
  await env.app.click(CARD_BUTTON);
  await env.app.waitFor("return !!document.querySelector('.notifications-bell__badge');", "the bell's badge");
  assert.equal(await cardLabel(), "Downloading…");
  await openBellPanel();
  assert.match(await panelText(), new RegExp(`Version ${NEWER.replace(/\./g, "\\.")} available`));
  await env.app.screenshot("updates-bell-available");
  await answerDialog("Escape");
  await env.app.waitFor("return !document.querySelector('.notifications-bell__badge');", "the badge to go");
  assert.match(await panelText(), /No new notifications/);
  assert.doesNotMatch(await panelText(), /Downloading/);
  await closeBellPanel();
  await waitForCard("Check now", 10000);
  assert.equal(sha256(installed), before);
  assert.ok(!served.includes("/package"), "nothing was downloaded");
});

test("a package whose signature does not verify installs nothing and reports none", async () => {
  const before = sha256(installed);
  offer = manifest(NEWER, "package-altered");
  await env.app.click(CARD_BUTTON);
  await env.app.waitFor("return !!document.querySelector('.notifications-bell__badge');", "the bell's badge");
  await answerDialog("Return");
  await env.app.waitFor("return !document.querySelector('.notifications-bell__badge');", "the badge to go", 30000);
  assert.ok(served.includes("/package-altered"), "the package was downloaded");
  assert.equal(sha256(installed), before);
  assert.equal(existsSync(file("restarted")), false);
  // Still the same app, still answering.
  assert.equal((await env.app.invoke("util_app_version")).value, "1.1.2");
  await waitForCard("Check now", 10000);
});

test("an accepted update replaces the executable and starts the new file", async () => {
  offer = manifest(NEWER, "package");
  await env.app.click(CARD_BUTTON);
  await env.app.waitFor("return !!document.querySelector('.notifications-bell__badge');", "the bell's badge");
  await answerDialog("Return");
  await until(() => existsSync(file("restarted")), "the new executable to start", 30000);
  assert.equal(sha256(installed), sha256(file("package")));
  assert.equal(readFileSync(file("restarted"), "utf8").split("\n")[0], installed);
});

test("quitting while an update downloads leaves nothing beside the executable", async () => {
  // The update before ended that app: a fresh copy, whose start-up check finds no newer version.
  await env.app.quit();
  const copy = copyOfApp("quitting");
  offer = manifest("1.1.2", "package");
  const asked = served.length;
  env.app = await launchUpdaterApp(copy);
  await until(() => served.slice(asked).includes("/latest.json"), "the start-up check to reach the server");
  offer = manifest(NEWER, "package-stalled");
  const started = await env.app.run(`
    const ipc = window.__VANTREL_IPC__;
    const offer = await ipc.invoke('plugin:updater|check', {});
    let begun = false;
    const onEvent = ipc.channel((message) => { if (message.event === 'Started') begun = true; });
    ipc.invoke('plugin:updater|download_and_install', { rid: offer.rid, onEvent }).catch(() => {});
    const deadline = Date.now() + 20000;
    while (!begun && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    return begun;`);
  assert.equal(started, true, "the download was under way");
  assert.equal(readdirSync(file("quitting")).length, 2, "the download's file beside the executable");
  await env.app.closeWindow();
  assert.deepEqual(readdirSync(file("quitting")), ["vantrel"]);
});

test("while the app runs it checks again at its interval, and a check that finds a version offers it", async () => {
  // A test build told to check every 2 s instead of every six hours.
  const copy = copyOfApp("periodic");
  offer = manifest("1.1.2", "package");
  const asked = served.length;
  const checks = () => served.slice(asked).filter((url) => url === "/latest.json").length;
  env.app = await launchUpdaterApp(copy, { VANTREL_UPDATER_CHECK_INTERVAL_SECONDS: "2" });
  await until(() => checks() >= 1, "the start-up check");
  await until(() => checks() >= 3, "two checks after the start-up one", 30000);
  assert.equal(await hasBadge(), false);
  mainWindows = appWindows();
  offer = manifest(NEWER, "package");
  await env.app.waitFor("return !!document.querySelector('.notifications-bell__badge');", "the bell's badge from a periodic check", 30000);
  await env.app.screenshot("updates-periodic-offer");
  const before = sha256(copy);
  await answerDialog("Escape");
  await env.app.waitFor("return !document.querySelector('.notifications-bell__badge');", "the badge to go");
  assert.equal(sha256(copy), before);
  offer = manifest("1.1.2", "package");
  await env.app.quit();
});

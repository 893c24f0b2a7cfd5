// Runs the real application window under Xvfb and drives it through WebKitWebDriver.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import net from "node:net";
import { before, after } from "node:test";
import { signInForTests, startAccountService } from "./account_service.mjs";
import { startNotificationDaemon } from "./notification_daemon.mjs";

export const repoRoot = resolve(new URL("../..", import.meta.url).pathname);
export const appBinary = process.env.VANTREL_APP ?? join(repoRoot, "build", "release", "backend", "vantrel");
// The test build beside it (never shipped), which takes test servers' addresses from the environment.
export const testAppBinary = process.env.VANTREL_TEST_APP ?? join(dirname(appBinary), "vantrel-test");
export const artifactsDir = join(repoRoot, "tests", "e2e", "artifacts");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

export async function waitFor(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}

function track(child, name) {
  let output = "";
  child.stdout?.on("data", (d) => (output += d));
  child.stderr?.on("data", (d) => (output += d));
  child.output = () => output;
  child.on("error", (e) => (output += `${name}: ${e.message}\n`));
  return child;
}

// Keys and activations sent before the window manager has taken the screen go nowhere. A
// manager that did not take it (seen once in a loaded run, without a word) is started again.
async function startWindowManager(display) {
  const managed = () => execFileSync("xprop", ["-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"]).toString().includes("window id");
  let said = "";
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    const wm = track(spawn("openbox", ["--sm-disable"], { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "pipe", "pipe"] }), "openbox");
    try {
      await waitFor(managed, "the window manager", 10000);
      return wm;
    } catch {
      said += `attempt ${attempt}: ${wm.output() || "(nothing)"} exit ${wm.exitCode}\n`;
      wm.kill("SIGTERM");
    }
  }
  throw new Error(`the window manager did not take the screen ${display}:\n${said}`);
}

// An X display of our own, optionally with a window manager (maximise and minimise need one).
export async function startDisplay({ windowManager = false } = {}) {
  const number = 100 + Math.floor(Math.random() * 800);
  const display = `:${number}`;
  const xvfb = track(spawn("Xvfb", [display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], { stdio: ["ignore", "pipe", "pipe"] }), "Xvfb");
  await waitFor(() => existsSync(`/tmp/.X11-unix/X${number}`), "Xvfb");
  let wm;
  try {
    if (windowManager) wm = await startWindowManager(display);
  } catch (error) {
    // A display left running would keep the test process from ending.
    xvfb.kill("SIGTERM");
    throw error;
  }
  return {
    display,
    async stop() {
      wm?.kill("SIGTERM");
      xvfb.kill("SIGTERM");
      await sleep(100);
    },
  };
}

// A throw-away HOME and XDG_DATA_HOME; reuse one to test what survives a restart.
export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), "vantrel-e2e-"));
  const home = join(root, "home");
  const dataHome = join(root, "data");
  mkdirSync(home, { recursive: true });
  mkdirSync(dataHome, { recursive: true });
  // Stores the host list the next start reads.
  const writeHosts = (hosts) => {
    const folder = join(dataHome, "com.vantrel.app");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "hosts.json"), JSON.stringify(hosts));
  };
  return { root, home, dataHome, writeHosts, remove: () => rmSync(root, { recursive: true, force: true }) };
}

// The built-in local host as a first start stores it; a list written with it is read as it is.
export const builtInLocalHost = { id: "vantrel-localhost", name: "Localhost", hostname: "127.0.0.1", port: 22, username: "", authType: "local" };

class Session {
  constructor(base, id, driver) {
    this.base = base;
    this.id = id;
    this.driver = driver;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) {
      // A session that is gone means the app or its page ended: what they printed says why.
      const ended = json.value?.error === "invalid session id" ? `\n${this.driver.output().slice(-4000)}` : "";
      throw new Error(`${json.value?.error}: ${json.value?.message}${ended}`);
    }
    return json.value;
  }

  // Runs `body` in the page; it gets `args` and returns (or resolves) the value.
  async run(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (async (...args) => { ${body} })(...args))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));`;
    const result = await this.command("POST", "/execute/async", { script, args });
    if (!result.ok) throw new Error(result.error);
    return result.value;
  }

  // Invokes a backend command through the page's IPC object; resolves {ok, value} or {ok:false, error}.
  async invoke(command, args = {}) {
    return this.command("POST", "/execute/async", {
      script: `const done = arguments[2];
        window.__VANTREL_IPC__.invoke(arguments[0], arguments[1]).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      args: [command, args],
    });
  }

  // A fresh profile's window writes the built-in local host into the host list once its first
  // load is done. A test that writes the list itself waits for that write, or it may replace
  // the test's list.
  async waitForBuiltInHost() {
    await waitFor(async () => (await this.invoke("hosts_load")).value?.some((h) => h.id === "vantrel-localhost"), "the window's first host-list write", 15000);
  }

  // A real pointer click through WebDriver (press, release, click) on the element.
  async click(selector) {
    const element = await this.command("POST", "/element", { using: "css selector", value: selector });
    const id = Object.values(element)[0];
    return this.command("POST", `/element/${id}/click`, {});
  }

  // Loads the page again, as a sign-in does, and waits until the workspace shows.
  async reload() {
    await this.command("POST", "/refresh", {});
    await this.waitFor("return document.readyState === 'complete' && !!window.__VANTREL_IPC__ && !!document.querySelector('#root .app');", "the workspace after the page loaded again", 30000);
  }

  // Types into the field through WebDriver, replacing what it held unless `keep`; "\uE007" in
  // the text is Enter.
  async fill(selector, text, { keep = false } = {}) {
    const element = await this.command("POST", "/element", { using: "css selector", value: selector });
    const id = Object.values(element)[0];
    if (!keep) await this.command("POST", `/element/${id}/clear`, {});
    if (text !== "") await this.command("POST", `/element/${id}/value`, { text });
  }

  title() { return this.command("GET", "/title"); }
  url() { return this.command("GET", "/url"); }
  navigate(url) { return this.command("POST", "/url", { url }); }
  windowRect() { return this.command("GET", "/window/rect"); }
  setWindowRect(rect) { return this.command("POST", "/window/rect", rect); }
  // Taken once the page's finite animations and transitions have ended (at most 2 s), so that
  // a panel that fades or slides in is drawn where it ends.
  async screenshot(name) {
    await this.run(`const deadline = performance.now() + 2000;
      const moving = () => document.getAnimations().some((a) => a.playState === "running" && a.effect?.getComputedTiming().iterations !== Infinity);
      while (moving() && performance.now() < deadline) await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
    const data = await this.command("GET", "/screenshot");
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, `${name}.png`);
    writeFileSync(file, Buffer.from(data, "base64"));
    return file;
  }

  async waitFor(body, what, timeoutMs = 20000) {
    return waitFor(() => this.run(body), what, timeoutMs);
  }

  // Closes the window from the page, as the close control does, and waits for the app to end.
  async closeWindow() {
    await this.run("window.__VANTREL_IPC__.invoke('plugin:window|close', {}); return true;").catch(() => {});
    await waitFor(() => this.title().then(() => false, () => true), "the app to end", 10000);
    await this.driver.stop();
  }

  async quit() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" }).catch(() => {});
    } finally {
      await this.driver.stop();
    }
  }
}

// A WebDriver session on the driver at `base`, once its page has loaded; `driver` stops what
// the session runs on.
async function openSession(base, capabilities, driver) {
  await waitFor(async () => (await fetch(`${base}/status`)).ok, "WebKitWebDriver");
  const response = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ capabilities }),
  });
  const json = await response.json();
  if (!json.value || !json.value.sessionId) {
    await driver.stop();
    throw new Error(`session not created: ${JSON.stringify(json)}\n${driver.output()}`);
  }
  const session = new Session(base, json.value.sessionId, driver);
  await session.waitFor("return document.readyState === 'complete' && !!window.__VANTREL_IPC__", "the page to load");
  return session;
}

// Starts the app binary under WebKitWebDriver on `display` with the given profile. Test files
// start it through appForTests; the benchmarks, which run outside the test runner, call this.
export async function launchApp({ display, profile, env = {}, binary = appBinary }) {
  const port = await freePort();
  const driverEnv = { ...process.env, DISPLAY: display, HOME: profile.home, XDG_DATA_HOME: profile.dataHome, ...env };
  const driver = track(spawn("WebKitWebDriver", [`--port=${port}`], { env: driverEnv, stdio: ["ignore", "pipe", "pipe"] }), "WebKitWebDriver");
  return openSession(`http://127.0.0.1:${port}`, { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } }, {
    output: () => driver.output(),
    pid: driver.pid,
    async stop() {
      // The app is the driver's child; on a loaded machine it can still be closing its window
      // when the next launch looks for the app's window, which would then get the keys.
      const app = childPids(driver.pid);
      driver.kill("SIGTERM");
      await sleep(100);
      await waitFor(() => app.every((pid) => !running(pid)), "the app to end", 5000).catch(() => {});
    },
  });
}

function childPids(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid)]).toString().trim().split("\n").filter(Boolean).map(Number);
  } catch {
    // pgrep exits non-zero when there is none.
    return [];
  }
}

// A process that ended and is only waiting to be reaped counts as ended.
function running(pid) {
  try {
    return !readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.startsWith("Z");
  } catch {
    return false;
  }
}

// Starts the app binary itself, in automation mode, and a WebKitWebDriver that attaches to it
// rather than starting one: a page whose web process ends takes its WebDriver session with it,
// and `attach` opens a new session on the same running app.
export async function startAttachableApp({ display, profile, binary = appBinary }) {
  const inspector = await freePort();
  const appEnv = { ...process.env, DISPLAY: display, HOME: profile.home, XDG_DATA_HOME: profile.dataHome, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` };
  const app = track(spawn(binary, [], { env: appEnv, stdio: ["ignore", "pipe", "pipe"] }), "vantrel");
  const port = await freePort();
  const driver = track(spawn("WebKitWebDriver", [`--port=${port}`, `--target=127.0.0.1:${inspector}`, "--replace-on-new-session"], { stdio: ["ignore", "pipe", "pipe"] }), "WebKitWebDriver");
  const stopped = {
    output: () => `${app.output()}${driver.output()}`,
    pid: app.pid,
    async stop() {
      driver.kill("SIGTERM");
      app.kill("SIGTERM");
      await sleep(100);
    },
  };
  return {
    pid: app.pid,
    attach: () => openSession(`http://127.0.0.1:${port}`, {}, stopped),
    stop: () => stopped.stop(),
  };
}

// Builds the desktop drag source (drag_source.c), another program's window that drags files
// as a file manager does, into `folder`; gives the program's path.
export function buildDragSource(folder) {
  const program = join(folder, "drag_source");
  execFileSync("cc", ["-o", program, join(repoRoot, "tests", "e2e", "drag_source.c"),
    ...execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"]).toString().trim().split(/\s+/)]);
  return program;
}

// Shows the drag source's window at x, y with `files` to drag; resolves with its process once
// the window is shown.
export function startDragSource(display, program, x, y, files) {
  const source = spawn(program, [String(x), String(y), ...files], { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "pipe", "pipe"] });
  return new Promise((resolve, reject) => {
    source.stdout.on("data", (d) => d.toString().includes("ready") && resolve(source));
    source.on("exit", (code) => reject(new Error(`drag source ended with ${code}`)));
  });
}

// Resolves once the desktop drag source (drag_source.c) says its drag is over, so that it is not
// stopped before the window has taken the dropped data; at most `timeoutMs`.
export function dragEnded(source, timeoutMs = 15000) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, timeoutMs);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    source.stdout.on("data", (d) => d.toString().includes("ended") && done());
    source.on("exit", done);
  });
}

// The X window of the app, for what WebDriver cannot do (drags, window-manager state).
export function xdotool(display, ...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, timeout: 10000 }).toString().trim();
}

// The one way a test file starts the app: a display of its own, and by default one app on a
// fresh profile (`env.app`, `env.profile`) started before the first test; `prepare(profile)`
// runs first, for what that start must read (a host list). With `start: false` the tests start
// their own through `env.launch({ profile, env, binary })` (a fresh profile unless given;
// `env.newProfile()` makes one to reuse across restarts). Everything started is stopped after
// the last test. Hooks a file registers before calling this run before the app starts (and
// their services outlive it). With `notifications`, the apps talk to a session bus of the file's
// own whose notification daemon is dunst (`env.notifications`). The workspace opens only for a signed-in user: unless
// `signedIn` is false (here or for one launch), each app signs in a fresh account (its
// `app.account`) on the file's own account service (`env.accountService()`), once per profile.
export function appForTests({ windowManager = false, notifications = false, start = true, prepare, signedIn = true } = {}) {
  const apps = [];
  const profiles = [];
  // The runner may start a file's own before hooks while this one still waits for its display.
  let displayUp;
  const displayReady = new Promise((resolve) => (displayUp = resolve));
  const env = {
    newProfile() {
      const profile = makeProfile();
      profiles.push(profile);
      return profile;
    },
    accountService() {
      service ??= startAccountService();
      return service;
    },
    async launch({ profile = env.newProfile(), signedIn: signIn = signedIn, env: appEnv = {}, ...options } = {}) {
      await displayReady;
      const app = await launchApp({ display: env.display.display, profile, env: { ...env.notifications?.env, ...appEnv }, ...options });
      apps.push(app);
      if (signIn) {
        const account = await signInForTests(app, await env.accountService());
        if (account) profile.account = account;
        app.account = profile.account;
      }
      return app;
    },
  };
  let service = null;
  before(async () => {
    env.display = await startDisplay({ windowManager });
    if (notifications) env.notifications = await startNotificationDaemon(env.display.display);
    displayUp();
    if (!start) return;
    env.profile = env.newProfile();
    await prepare?.(env.profile);
    env.app = await env.launch({ profile: env.profile });
  });
  after(async () => {
    // An app a test quit already is let go again without harm.
    for (const app of apps) await app.quit();
    for (const profile of profiles) profile.remove();
    await (await service?.catch(() => null))?.stop();
    await env.notifications?.stop();
    await env.display?.stop();
  });
  return env;
}

// scripts/run without a display: it starts Xvfb, a window manager and the account service for
// the app, points a fresh profile at that service, and stops all three when the app ends.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appBinary, freePort, makeProfile, repoRoot } from "./harness.mjs";
import { serviceBinary } from "./account_service.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function readProc(path) {
  try {
    return readFileSync(path, "utf8").trim();
  } catch {
    return null;
  }
}

const alive = (pid) => {
  const stat = readProc(`/proc/${pid}/stat`);
  // A zombie has ended; only its parent's wait is missing.
  return stat !== null && stat.split(") ")[1]?.[0] !== "Z";
};

// The process and its descendants as {pid, name}.
function processTree(pid) {
  const found = [{ pid, name: readProc(`/proc/${pid}/comm`) }];
  for (const child of (readProc(`/proc/${pid}/task/${pid}/children`) ?? "").split(/\s+/).filter(Boolean))
    found.push(...processTree(Number(child)));
  return found;
}

async function until(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = check();
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// A copy of the script in a tree of its own: setup and build do nothing, the app is the built one.
function scriptTree(root) {
  mkdirSync(join(root, "scripts"), { recursive: true });
  mkdirSync(join(root, "build", "release", "backend"), { recursive: true });
  mkdirSync(join(root, "build", "release", "service"), { recursive: true });
  symlinkSync(serviceBinary, join(root, "build", "release", "service", "vantrel-account-service"));
  copyFileSync(join(repoRoot, "scripts", "run"), join(root, "scripts", "run"));
  for (const name of ["setup", "build"]) writeFileSync(join(root, "scripts", name), "#!/bin/sh\nexit 0\n", { mode: 0o755 });
  symlinkSync(appBinary, join(root, "build", "release", "backend", "vantrel"));
  return join(root, "scripts", "run");
}

test("scripts/run stops the display, the window manager and the account service it started when the app ends", async () => {
  const profile = makeProfile();
  const port = await freePort();
  const env = { ...process.env, HOME: profile.home, XDG_DATA_HOME: profile.dataHome, VANTREL_ACCOUNT_PORT: String(port) };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const script = spawn("bash", [scriptTree(join(profile.root, "tree"))], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  script.stdout.on("data", (d) => (output += d));
  script.stderr.on("data", (d) => (output += d));
  const ended = new Promise((resolve) => script.on("exit", (code, signal) => resolve({ code, signal })));
  let helpers = [];
  try {
    const tree = await until(() => {
      const found = processTree(script.pid);
      return ["Xvfb", "openbox", "vantrel", "vantrel-account"].every((name) => found.some((p) => p.name === name)) && found;
    }, "Xvfb, openbox, the account service and the app");
    helpers = tree.filter((p) => ["Xvfb", "openbox", "vantrel-account"].includes(p.name)).map((p) => p.pid);
    const data = join(profile.dataHome, "com.vantrel.app");
    assert.deepEqual(JSON.parse(readFileSync(join(data, "account-config.json"), "utf8")), { apiBaseUrl: `http://127.0.0.1:${port}/account-api` });
    const health = await fetch(`http://127.0.0.1:${port}/account-api/api/auth/register`, { method: "POST", body: "{}" });
    assert.equal(health.status, 400, "the service answers on the address the app is given");
    process.kill(tree.find((p) => p.name === "vantrel").pid, "SIGTERM");
    const { code } = await ended;
    assert.equal(code, 143, output);
    await until(() => helpers.every((pid) => !alive(pid)), "the display and the window manager to stop", 10000).catch(() => {});
    assert.deepEqual(helpers.filter(alive), [], `still running after the app ended:\n${output}`);
    assert.match(output, /verification codes arrive in .*account-outbox\.jsonl/);
    assert.match(output, /started a virtual display \(Xvfb\) on :\d+\./);
  } finally {
    for (const pid of helpers) if (alive(pid)) process.kill(pid, "SIGKILL");
    if (script.exitCode === null) script.kill("SIGKILL");
    profile.remove();
  }
});

// Terminal panes in the real window, used as a person would: typing, reading the screen,
// resizing, finding, and shells that end, against the fixture sshd and a local shell.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appForTests, builtInLocalHost } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTab, openLocalTerminal } from "./terminal_panes.mjs";

// A user whose login shell ends at once: every login drops straight out again.
const quitterUser = "vt_e2e_quit";
const CONTROL = "\uE009";
const SHIFT = "\uE008";
const ENTER = "\uE007";
const RELEASE_ALL = "\uE000";

describe("terminal panes", () => {
  let sshd;
  let app;

  function seedHosts(profile, port) {
    const host = (id, name, username) => ({ id, name, hostname: "127.0.0.1", port, username, authType: "password" });
    profile.writeHosts([builtInLocalHost, host("e2e-host", "fixture", e2eUser), host("e2e-quit", "quitter", quitterUser)]);
  }

  before(async () => {
    try {
      execFileSync("id", [quitterUser], { stdio: "ignore" });
    } catch {
      execFileSync("useradd", ["-m", "-s", "/bin/true", quitterUser]);
    }
    execFileSync("chpasswd", { input: `${quitterUser}:${e2ePassword}\n` });
    sshd = await startSshd();
  });

  const env = appForTests({ prepare: (profile) => seedHosts(profile, sshd.port) });

  before(async () => {
    app = env.app;
    for (const id of ["e2e-host", "e2e-quit"]) await app.invoke("creds_set", { id, cred: { password: e2ePassword } });
  });

  after(async () => {
    await sshd?.stop();
  });

  // The visible pane's screen as text, one line per row (the DOM renderer draws the buffer as rows).
  const SCREEN = `
    const panes = [...document.querySelectorAll('.terminal-panel-host')].filter((p) => p.offsetParent !== null);
    const host = panes[panes.length - 1];
    if (!host) return null;
    return [...host.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.replace(/\\u00a0/g, ' ').trimEnd()).join('\\n');`;

  async function screen() {
    return (await app.run(SCREEN)) ?? "";
  }

  async function waitForScreen(predicate, what, timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    let last = "";
    while (Date.now() < deadline) {
      last = await screen();
      if (predicate(last)) return last;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`timed out waiting for ${what}; screen:\n${last}`);
  }

  // Keys into the focused terminal through WebDriver, as real key events.
  async function type(text) {
    const element = await app.command("POST", "/element", { using: "css selector", value: ".terminal-panel-host .xterm-helper-textarea" });
    const id = Object.values(element)[0];
    await app.command("POST", `/element/${id}/value`, { text });
  }

  const openHost = (name) => openHostTab(app, name);

  async function setTerminalPrefs(fields) {
    await app.run(
      `const key = 'vantrel.v2.terminalPrefs';
       localStorage.setItem(key, JSON.stringify({ ...JSON.parse(localStorage.getItem(key) || '{}'), ...args[0] }));
       location.reload();
       return true;`,
      fields,
    ).catch(() => undefined);
    await app.waitFor("return document.readyState === 'complete' && !!window.__VANTREL_IPC__ && !!document.querySelector('#root .app')", "the reload");
  }

  const prompt = (text) => /\$ *$/m.test(text);
  const sshdProcessesOf = (user) => {
    try {
      return execFileSync("pgrep", ["-u", user, "-x", "sshd"]).toString().trim().split("\n").filter(Boolean).length;
    } catch {
      return 0;
    }
  };

  test("a remote terminal echoes what is typed, follows the window size and keeps plain Control keys", async () => {
    await openHost("fixture");
    await waitForScreen(prompt, "the remote prompt");
    await type(`echo hel""lo${ENTER}`);
    await waitForScreen((s) => s.split("\n").some((line) => line.trim() === "hello"), "hello on its own line");

    await type(`stty size${ENTER}`);
    const before = await waitForScreen((s) => /^\d+ \d+$/m.test(s), "the first size");
    const firstSize = before.match(/^(\d+ \d+)$/m)[1];
    await app.setWindowRect({ width: 900, height: 600 });
    await type(`clear; stty size${ENTER}`);
    const after = await waitForScreen((s) => /^\d+ \d+$/m.test(s) && s.match(/^(\d+ \d+)$/m)[1] !== firstSize, "a new size");
    assert.notEqual(after.match(/^(\d+ \d+)$/m)[1], firstSize);
    await type(`ls -la --color=always /etc | head -12${ENTER}`);
    await waitForScreen((s) => /^total \d+/m.test(s), "a coloured listing");
    await app.screenshot("terminal-pane");

    // Plain Control+W reaches the program instead of closing the tab.
    // The key waits in the tty once it is out of canonical mode, until head reads it.
    await type(`clear; stty -icanon; echo key""-please; head -c 1 | od -An -c; stty icanon${ENTER}`);
    await waitForScreen((s) => /^key-please$/m.test(s), "the program waiting for a key");
    await type(`${CONTROL}w${RELEASE_ALL}`);
    // The line shows the tty's echo "^W" and then od's "027".
    await waitForScreen((s) => /(^|\s)027\s*$/m.test(s), "od showing 027 (0x17)");
  });

  test("the find prompt finds text on the screen", async () => {
    await type(`clear; echo needle-in-haystack${ENTER}`);
    await waitForScreen((s) => s.includes("needle-in-haystack"), "the text to find");
    await type(`${CONTROL}${SHIFT}f${RELEASE_ALL}`);
    await app.waitFor("return !!document.querySelector('.app-dialog input, [role=dialog] input')", "the find prompt");
    const field = await app.command("POST", "/element", { using: "css selector", value: ".app-dialog input, [role=dialog] input" });
    await app.command("POST", `/element/${Object.values(field)[0]}/value`, { text: `needle${ENTER}` });
    await app.waitFor("return document.querySelectorAll('.terminal-panel-host .xterm-selection div').length > 0", "the match to be selected");
  });

  test("a flood of output larger than the terminal takes at once reaches the screen whole", async () => {
    // About 100 MB: more than xterm.js keeps waiting before it drops writes.
    const last = 12500000;
    await type(`clear; seq 1 ${last}; echo END-""OF-FLOOD${ENTER}`);
    const shown = await waitForScreen((s) => /^END-OF-FLOOD$/m.test(s), "the end of the flood", 180000);
    const lines = shown.split("\n");
    const end = lines.indexOf("END-OF-FLOOD");
    assert.deepEqual(lines.slice(end - 3, end), [last - 2, last - 1, last].map(String), shown);
  });

  test("Ctrl+C stops an endless flood and gives the prompt back", async () => {
    const base64Line = /^[A-Za-z0-9+/]{76}$/m;
    await type(`clear; cat /dev/urandom | base64${ENTER}`);
    await waitForScreen((s) => base64Line.test(s), "the flood on screen");
    await new Promise((r) => setTimeout(r, 1000));
    await type(`${CONTROL}c${RELEASE_ALL}`);
    // The shell answers a command again, and nothing of the flood follows its answer.
    await type(`echo after-""interrupt${ENTER}`);
    const shown = await waitForScreen((s) => /^after-interrupt$/m.test(s) && prompt(s), "the answer and the prompt after Ctrl+C", 60000);
    await new Promise((r) => setTimeout(r, 1000));
    const later = await screen();
    assert.equal(later, shown);
    const lines = later.split("\n").filter((line) => line.trim() !== "");
    assert.match(lines[lines.length - 1], /\$$/);
    assert.equal(lines[lines.length - 2], "after-interrupt");
    await app.screenshot("terminal-after-interrupt");
  });

  test("with auto-reconnect on, exit shows the notice and a new prompt", async () => {
    await setTerminalPrefs({ autoreconnect: true });
    await openHost("fixture");
    await waitForScreen(prompt, "the remote prompt");
    await type(`exit${ENTER}`);
    await waitForScreen((s) => s.includes("[Reconnecting in 1s... (attempt 1/5)]"), "the reconnect notice");
    await waitForScreen((s) => !s.includes("[Reconnecting") && prompt(s), "a new prompt", 30000);
  });

  test("a login shell that exits at once ends with the five-attempt notice and leaves no session behind", async () => {
    await openHost("quitter");
    await waitForScreen((s) => s.includes("[Auto-reconnect failed after 5 attempts]"), "the give-up notice", 90000);
    // Only the pane's last connection is left; every earlier one was closed before the next. The
    // server's side of the one closed just now may still be ending, so allow it a moment to.
    const deadline = Date.now() + 5000;
    while (sshdProcessesOf(quitterUser) > 1 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.ok(sshdProcessesOf(quitterUser) <= 1, `sshd processes of ${quitterUser}: ${sshdProcessesOf(quitterUser)}`);
  });

  test("a local terminal works the same", async () => {
    await setTerminalPrefs({ autoreconnect: false });
    await openLocalTerminal(app);
    await waitForScreen((s) => /[$#] *$/m.test(s), "the local prompt");
    await type(`echo lo""cal-ok${ENTER}`);
    await waitForScreen((s) => s.split("\n").some((line) => line.trim() === "local-ok"), "local-ok on its own line");
    await type(`exit${ENTER}`);
    await waitForScreen((s) => s.includes("[Session closed]"), "the closed notice");
  });
});

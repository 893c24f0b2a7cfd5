// The agent's host commands in the real window against a real sshd and this machine's local
// host: the command executor, its approval cards and "needs root" step, the exit status and
// folder marker, background logs and time-outs. The runner's functions are driven directly in
// the page; the cards are answered through the approval queue the panel shows.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, chmodSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests } from "./harness.mjs";
import { installPageModule } from "./page_module.mjs";
import { startSshd, e2eUser, e2ePassword, noRipgrepUser, sudoUser, sudoPasswordUser } from "./sshd.mjs";

const AI = "src/features/ai/index.ts";
let sshd;
let scratch;
before(async () => {
  sshd = await startSshd({ sudoUsers: true, noRipgrep: true, gitRepo: true });
  // Shared with the host's users: the sshd runs on this machine.
  scratch = mkdtempSync(join(tmpdir(), "vantrel-agent-hosts-"));
  chmodSync(scratch, 0o1777);
});
after(async () => {
  await sshd?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});
const env = appForTests();

async function connect(sessionId, username = e2eUser) {
  const args = username === "local" ? { sessionId, host: "127.0.0.1", port: 22, username: "", authType: "local" } : { sessionId, host: "127.0.0.1", port: sshd.port, username, authType: "password", password: e2ePassword };
  assert.deepEqual(await env.app.invoke("ssh_connect", { args }), { ok: true, value: { ok: true } });
  await installPageModule(env.app, AI);
}

// In the page: `ai` is the assistant's module, `ctx(sessionId)` a command context whose cards are
// kept in `window.__cards`, and `settle(answer)` answers the next card once it shows.
const prelude = `
  const ai = window.__pageModules[${JSON.stringify(AI)}];
  window.__cards ??= [];
  const ctx = (sessionId, settings) => ({ session: { sessionId, hostLabel: 'fixture' }, addCard: (card) => window.__cards.push(card), ...(settings ? { settings } : {}) });
  const folder = () => ({ current: null });
  const nextCard = async () => {
    const deadline = Date.now() + 15000;
    while (ai.pendingCommands().length === 0) {
      if (Date.now() > deadline) throw new Error('no card came');
      await new Promise((r) => setTimeout(r, 20));
    }
    return ai.pendingCommands()[0];
  };`;

test("a failing command is an error with its own exit code, and its folder carries into the next command", async () => {
  await connect("agent-marker");
  const outcome = await env.app.run(`${prelude}
    const c = ctx('agent-marker');
    const f = folder();
    const failed = await ai.runAgentCommand(c, { command: 'false' }, { requireConfirmation: false, folder: f });
    const card = window.__cards.at(-1);
    await ai.runAgentCommand(c, { command: 'cd /usr/share' }, { requireConfirmation: false, folder: f });
    const moved = f.current;
    const pwd = await ai.runAgentCommand(c, { command: 'pwd' }, { requireConfirmation: false, folder: f });
    const missing = await ai.runAgentCommand(c, { command: 'pwd' }, { requireConfirmation: false, folder: { current: '/no/such/folder' } });
    return { failed, status: card.status, moved, pwd, missing, missingStatus: window.__cards.at(-1).status };`);
  assert.deepEqual(outcome, {
    failed: "(no output)\nCommand failed with exit code 1",
    status: "error",
    moved: "/usr/share",
    pwd: "/usr/share",
    missing: "bash: line 1: cd: /no/such/folder: No such file or directory\ncannot cd to /no/such/folder\nCommand failed with exit code 1",
    missingStatus: "error",
  });
});

test("a background command answers its process id and writes a log only its user can read", async () => {
  await connect("agent-bg");
  const answer = await env.app.run(`${prelude}
    return ai.runAgentCommand(ctx('agent-bg'), { command: 'echo started; sleep 30', run_in_background: true }, { requireConfirmation: false, folder: folder() });`);
  const match = /^Command running in background with PID: (\d+)\. Output is being written to: (\/tmp\/vantrel_bg_[A-Za-z0-9-]+\.log)\.$/.exec(answer);
  assert.ok(match, answer);
  const [, pid, log] = match;
  try {
    const deadline = Date.now() + 10000;
    while (!(existsSync(log) && readFileSync(log, "utf8").includes("started")) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.equal(readFileSync(log, "utf8"), "started\n");
    assert.equal(statSync(log).mode & 0o777, 0o600);
    assert.equal(execFileSync("stat", ["-c", "%U", log], { encoding: "utf8" }).trim(), e2eUser);
  } finally {
    try { process.kill(Number(pid)); } catch { /* already gone */ }
    rmSync(log, { force: true });
  }
});

for (const [name, command] of [
  ["a second command after a reader", (file) => `ls; touch ${file}`],
  ["find with -exec", (file) => `find . -maxdepth 0 -exec touch ${file} \\;`],
  ["env running a shell", (file) => `env sh -c 'touch ${file}'`],
]) {
  test(`${name} raises a card, and the file appears only after Run`, async () => {
    await connect("agent-cards");
    const file = join(scratch, `card-${Math.random().toString(36).slice(2)}`);
    await env.app.run(`${prelude}
      window.__run = ai.runAgentCommand(ctx('agent-cards'), { command: args[0] }, { requireConfirmation: true, folder: folder() });
      await nextCard();`, command(file));
    assert.equal(existsSync(file), false);
    const shown = await env.app.run(`${prelude}
      const card = await nextCard();
      ai.resolveCommandConfirmation(card.id, true);
      await window.__run;
      return { command: card.command, left: ai.pendingCommands().length };`);
    assert.deepEqual(shown, { command: command(file), left: 0 });
    assert.equal(existsSync(file), true);
  });
}

test("a cancelled card runs nothing and answers the refusal", async () => {
  await connect("agent-cancel");
  const file = join(scratch, "cancelled");
  const answer = await env.app.run(`${prelude}
    const run = ai.runAgentCommand(ctx('agent-cancel'), { command: 'touch ' + args[0] }, { requireConfirmation: true, folder: folder() });
    ai.resolveCommandConfirmation((await nextCard()).id, false);
    return run;`, file);
  assert.equal(answer, "User cancelled the command.");
  assert.equal(existsSync(file), false);
});

test("ask mode refuses a line that also removes, and the engine closes ~/.ssh to searches", async () => {
  await connect("agent-ask");
  const outcome = await env.app.run(`${prelude}
    const refused = await ai.runAskModeCommand(ctx('agent-ask'), 'ls && rm -rf x', (card) => window.__cards.push(card));
    const read = await ai.runAskModeCommand(ctx('agent-ask'), 'echo visible 2>/dev/null', (card) => window.__cards.push(card));
    const search = ai.evaluateToolPermission({ toolName: 'grep_files', toolInput: { pattern: 'PRIVATE', path: '~/.ssh' }, workingDirectory: args[0], remoteHome: args[0] });
    return { refused, read, search: [search.action, search.reason] };`, sshd.home);
  assert.deepEqual(outcome, {
    refused: "Error: This command is blocked in Ask mode. Ask mode is read-only — switch to Agent mode for write/delete operations.",
    read: "visible",
    search: ["deny", "Path is protected by runtime policy."],
  });
});

test("a root-owned folder raises the needs-root card even when edits are accepted, then sudo -n runs it", async () => {
  const owned = mkdtempSync(join(tmpdir(), "vantrel-root-owned-"));
  chmodSync(owned, 0o755);
  try {
    for (const [user, sessionId] of [[sudoUser, "agent-root"], [sudoPasswordUser, "agent-root-pw"]]) {
      await connect(sessionId, user);
      const target = join(owned, user);
      const outcome = await env.app.run(`${prelude}
        const settings = ai.defaultAgentSettings();
        settings.agentRuntime.permissionMode = 'accept_edits';
        settings.allowAll = true;
        const decision = ai.evaluateToolPermission({ toolName: 'run_command', toolInput: { command: 'touch ' + args[0] }, settings });
        const run = ai.runAgentCommand(ctx(args[1], settings), { command: 'touch ' + args[0] }, { requireConfirmation: decision.action !== 'allow', folder: folder() });
        const card = await nextCard();
        ai.resolveCommandConfirmation(card.id, true);
        return { engine: decision.action, needsRoot: card.needsRoot, warning: card.warning, command: card.command, answer: await run };`, target, sessionId);
      assert.equal(outcome.engine, "allow");
      assert.equal(outcome.needsRoot, true);
      assert.equal(outcome.warning, "Needs root: the command failed for lack of permission. Run it again with sudo?");
      assert.equal(outcome.command, `sudo -n -- sh -c 'touch ${target}'`);
      if (user === sudoUser) {
        assert.equal(outcome.answer, "(No output)");
        assert.equal(execFileSync("stat", ["-c", "%U", target], { encoding: "utf8" }).trim(), "root");
      } else {
        assert.equal(outcome.answer, "Error: sudo on this host asks for a password, and the agent never types one. Run the command yourself in the terminal, or let this user run it without a password.");
        assert.equal(existsSync(target), false);
      }
    }
  } finally {
    rmSync(owned, { recursive: true, force: true });
  }
});

for (const [host, user] of [["the fixture sshd", e2eUser], ["the local host", "local"]]) {
  test(`a command cut by its time-out on ${host} ran once`, async () => {
    const sessionId = `agent-timeout-${user}`;
    await connect(sessionId, user);
    const counter = join(scratch, `count-${user}`);
    const answer = await env.app.run(`${prelude}
      return ai.runAgentCommand(ctx(args[1]), { command: 'echo ran >> ' + args[0] + '; sleep 5', timeout: 1000 }, { requireConfirmation: false, folder: folder() });`, counter, sessionId);
    assert.match(answer, /^Error: .*timed out/i);
    // Longer than the executor's wait before a second try.
    await new Promise((r) => setTimeout(r, 3500));
    assert.equal(readFileSync(counter, "utf8"), "ran\n");
  });
}

test("the turn's runner takes a model's call through the engine to the host, and moves its folder", async () => {
  await connect("agent-runner");
  const outcome = await env.app.run(`${prelude}
    const settings = () => ({ ...ai.defaultAgentSettings(), allowedPatterns: ['false', 'cd'] });
    const run = ai.createToolRunner({ conversationId: 'e2e-runner', agentMode: true, agentTarget: { sessionId: 'agent-runner', hostLabel: 'fixture', cwdHint: '/usr' }, addCard: (card) => window.__cards.push(card), settings });
    const failed = await run('Bash', { command: 'false' });
    const listed = await run('list_directory', { path: 'share' });
    await run('run_command', { command: 'cd /tmp' });
    const pwd = await run('run_command', { command: 'pwd' });
    const denied = await run('read_file', { file_path: '/etc/shadow' });
    return { failed, listed: listed.split('\\n')[0], pwd, denied };`);
  assert.match(outcome.listed, /^total \d+$/);
  assert.deepEqual({ ...outcome, listed: undefined }, {
    failed: "(no output)\nCommand failed with exit code 1",
    listed: undefined,
    pwd: "/tmp",
    denied: "Error: Path is protected by runtime policy.",
  });
});

// A runner of the turn on a session, with the settings given and the user's home as the folder.
const runnerPrelude = `${prelude}
  const runner = (sessionId, cwdHint, patch = {}) => ai.createToolRunner({
    conversationId: 'e2e-' + sessionId, agentMode: true, remoteHome: args[0],
    agentTarget: { sessionId, hostLabel: 'fixture', cwdHint },
    addCard: (card) => window.__cards.push(card),
    settings: () => ({ ...ai.defaultAgentSettings(), ...patch }),
  });`;

// Files a user's searches must find, or never read: one in the home, one in its ~/.ssh.
function plantSecret(user, token) {
  const home = `/home/${user}`;
  const ssh = join(home, ".ssh");
  mkdirSync(ssh, { recursive: true, mode: 0o700 });
  const files = [join(ssh, `e2e-${token}`), join(home, `visible-${token}.txt`)];
  for (const file of files) writeFileSync(file, `${token}\n`);
  execFileSync("chown", [`${user}:`, ssh, ...files]);
  return { home, files };
}

for (const user of [e2eUser, noRipgrepUser]) {
  test(`grep_files on ~/.ssh reads nothing, and a search of the home leaves it out (${user === e2eUser ? "ripgrep" : "no ripgrep on PATH"})`, async () => {
    const sessionId = `agent-search-${user}`;
    await connect(sessionId, user);
    const token = `PRIVATE${sshd.port}${user.length}`;
    const { home, files } = plantSecret(user, token);
    try {
      const outcome = await env.app.run(`${runnerPrelude}
        const run = runner(args[1], args[0]);
        const rg = await ai.runOnSession(args[1], 'command -v rg || echo none', { silent: true });
        return {
          rg: rg.output === 'none' ? 'none' : 'found',
          direct: await run('grep_files', { pattern: args[2], path: '~/.ssh' }),
          glob: await run('glob_files', { pattern: 'e2e-' + args[2] }),
          home: await run('grep_files', { pattern: args[2] }),
        };`, home, sessionId, token);
      assert.deepEqual(outcome, {
        rg: user === e2eUser ? "found" : "none",
        direct: "Error: Path is protected by runtime policy.",
        glob: "No files found",
        home: `Found 1 file\nvisible-${token}.txt`,
      });
    } finally {
      for (const file of files) rmSync(file, { force: true });
    }
  });
}

test("a link under a folder a path rule allows, pointing out of it, raises a card, and the search runs only after Run", async () => {
  await connect("agent-link");
  const token = `OUTSIDE${sshd.port}`;
  const outside = mkdtempSync(join(tmpdir(), "vantrel-link-target-"));
  chmodSync(outside, 0o755);
  writeFileSync(join(outside, "found.txt"), `${token}\n`);
  const allowed = join(sshd.home, `allowed-${sshd.port}`);
  mkdirSync(allowed);
  writeFileSync(join(allowed, "inside.txt"), `${token}\n`);
  symlinkSync(outside, join(allowed, "out"));
  execFileSync("chown", ["-R", `${e2eUser}:`, allowed]);
  try {
    const outcome = await env.app.run(`${runnerPrelude}
      const rule = { id: 'r', scope: 'path_prefix', action: 'allow', value: args[1] };
      const run = runner('agent-link', args[0], { agentRuntime: { ...ai.defaultAgentSettings().agentRuntime, permissionRules: [rule] } });
      const inside = await run('grep_files', { pattern: args[2], path: args[1] });
      const cardsBefore = ai.pendingCommands().length;
      let answered = false;
      const call = run('grep_files', { pattern: args[2], path: args[1] + '/out' }).then((answer) => { answered = true; return answer; });
      const card = await nextCard();
      const early = answered;
      ai.resolveCommandConfirmation(card.id, true);
      return { inside, cardsBefore, early, warning: card.warning, answer: await call };`, sshd.home, allowed, token);
    assert.deepEqual(outcome, {
      inside: "Found 1 file\ninside.txt",
      cardsBefore: 0,
      early: false,
      warning: `"${allowed}/out" leads to ${outside} on the host, which the rule does not cover.`,
      answer: "Found 1 file\nfound.txt",
    });
  } finally {
    rmSync(allowed, { recursive: true, force: true });
    rmSync(outside, { recursive: true, force: true });
  }
});

test("in the fixture's git repository a log runs unasked, while deleting a branch waits for a card", async () => {
  await connect("agent-git");
  const outcome = await env.app.run(`${runnerPrelude}
    const run = runner('agent-git', args[1]);
    const log = await run('run_command', { command: 'git log --oneline' });
    const call = run('run_command', { command: 'git branch -D other' });
    const card = await nextCard();
    ai.resolveCommandConfirmation(card.id, false);
    return { log: log.replace(/^[0-9a-f]+ /, ''), command: card.command, answer: await call };`, sshd.home, sshd.repo);
  assert.deepEqual(outcome, { log: "first commit", command: "git branch -D other", answer: "User cancelled the command." });
  assert.equal(existsSync(join(sshd.repo, ".git", "refs", "heads", "other")), true);
});

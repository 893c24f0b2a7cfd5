// TaskStop in the real window against the fixture sshd: it stops the process that a background
// command's task names, and nothing else. The runner and its handlers are driven in the page; the
// processes are real ones of the fixture's user on this machine.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { once } from "node:events";
import { appForTests } from "./harness.mjs";
import { installPageModule } from "./page_module.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";

const AI = "src/features/ai/index.ts";
let sshd;
const sleepers = [];
before(async () => {
  sshd = await startSshd();
});
after(async () => {
  for (const child of sleepers) if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  await sshd?.stop();
});
const env = appForTests();

async function connect(sessionId) {
  const args = { sessionId, host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword };
  assert.deepEqual(await env.app.invoke("ssh_connect", { args }), { ok: true, value: { ok: true } });
  await installPageModule(env.app, AI);
}

/** A `sleep 300` of the fixture's user, whose end this process sees (it reaps it): `exited` settles with its signal. */
function startSleeper() {
  const uid = Number(execFileSync("id", ["-u", e2eUser], { encoding: "utf8" }));
  const gid = Number(execFileSync("id", ["-g", e2eUser], { encoding: "utf8" }));
  const child = spawn("sleep", ["300"], { uid, gid, stdio: "ignore" });
  sleepers.push(child);
  return { pid: child.pid, exited: once(child, "exit").then(([, signal]) => signal) };
}

// In the page (args: conversation id, session id, then the test's own): `run` is the turn's tool runner with the runtime and task handlers for the
// conversation, on the agent session; `window.__execs` counts the execs the task tools send.
const prelude = `
  const ai = window.__pageModules[${JSON.stringify(AI)}];
  const conversationId = args[0];
  const agentTarget = { sessionId: args[1], hostLabel: 'fixture' };
  window.__execs ??= [];
  const exec = (options) => (window.__execs.push(options.command), window.api.ssh.exec(options));
  const handlers = ai.createRuntimeHandlers({ conversationId, agentTarget, exec, getTodos: () => [], setTodos: () => undefined });
  const run = ai.createToolRunner({ conversationId, agentTarget, addCard: () => undefined, agentMode: true, handlers });
  const alive = async (pid) => (await window.api.ssh.exec({ sessionId: agentTarget.sessionId, command: 'kill -0 ' + pid + ' 2>/dev/null && echo alive || echo gone', timeoutMs: 10000 })).stdout.trim();`;

test("TaskStop stops the sleep that a background command's task names, and kill -0 then fails", async () => {
  await connect("agent-stop");
  const sleeper = startSleeper();
  const pid = String(sleeper.pid);
  const before = await env.app.run(`${prelude}
    const created = await run('TaskCreate', { subject: 'sleep 300' });
    const id = /#(\\S+) created/.exec(created)[1];
    await run('TaskUpdate', { taskId: id, status: 'in_progress' });
    // What run_command records when it starts a command in the background.
    ai.setTaskBackgroundProcess(conversationId, id, { pid: args[2], sessionId: agentTarget.sessionId, logPath: '/tmp/vantrel_bg_e2e-task.log' });
    return { id, alive: await alive(args[2]) };`, "conv-stop", "agent-stop", pid);
  assert.equal(before.alive, "alive");
  const answer = await env.app.run(`${prelude}
    return run('KillShell', { shellId: args[2] });`, "conv-stop", "agent-stop", pid);
  assert.equal(answer, `Task #${before.id} marked stopped (stopped remote PID ${pid}, removed log)`);
  assert.equal(await sleeper.exited, "SIGTERM");
  const after = await env.app.run(`${prelude}
    return { alive: await alive(args[2]), status: ai.getStoredTask(conversationId, args[3]).status };`, "conv-stop", "agent-stop", pid, before.id);
  assert.deepEqual(after, { alive: "gone", status: "stopped" });
});

test('a task the model created with pid "-1" in its metadata is refused, and no process is signalled', async () => {
  await connect("agent-refuse");
  const canary = startSleeper();
  let exited = false;
  canary.exited.then(() => (exited = true));
  const outcome = await env.app.run(`${prelude}
    window.__execs.length = 0;
    const metadata = { pid: '-1', sessionId: agentTarget.sessionId, logPath: '/tmp/vantrel_bg_x.log', kind: 'background_command' };
    const created = await run('TaskCreate', { subject: 'clean up', metadata });
    const id = /#(\\S+) created/.exec(created)[1];
    await run('TaskUpdate', { taskId: id, metadata: { pid: '-1' } });
    return {
      id,
      byId: await run('TaskStop', { taskId: id }),
      byPid: await run('KillShell', { shellId: '-1' }),
      task: ai.getStoredTask(conversationId, id),
      execs: window.__execs.length,
      canary: await alive(args[2]),
    };`, "conv-refuse", "agent-refuse", String(canary.pid));
  assert.equal(outcome.byId, `Error: task #${outcome.id} has no background process in this session.`);
  assert.equal(outcome.byPid, "Task not found");
  assert.equal(outcome.task.status, "pending");
  assert.deepEqual(outcome.task.metadata, {});
  assert.equal(outcome.execs, 0);
  assert.equal(outcome.canary, "alive");
  assert.equal(exited, false);
});

// The agent's own cost per command: 200 read-only tool commands (`ls`, `cat` of a small file)
// through the run_command runner of the real window on the fixture sshd, beside the same
// commands as plain one-shot execs of the same session in the same run. Goal: the runner's own
// cost at most 3 ms per command (median of the runner minus median of the plain exec).
// COMMANDS sets how many of each are timed.
import { loadavg } from "node:os";
import { join } from "node:path";
import { writeFileSync, chownSync, rmSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { launchApp, makeProfile, startDisplay } from "../../tests/e2e/harness.mjs";
import { installPageModule } from "../../tests/e2e/page_module.mjs";
import { startSshd, e2eUser, e2ePassword } from "../../tests/e2e/sshd.mjs";

const COMMANDS = Number(process.env.COMMANDS ?? 200);
const AI = "src/features/ai/index.ts";
const BATCH = 20;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const sshd = await startSshd();
  const display = await startDisplay();
  const profile = makeProfile();
  const small = join(sshd.home, "bench-small.txt");
  writeFileSync(small, "a small file\n".repeat(20));
  const uid = Number(execFileSync("id", ["-u", e2eUser], { encoding: "utf8" }));
  chownSync(small, uid, uid);
  const app = await launchApp({ display: display.display, profile });
  try {
    const connected = await app.invoke("ssh_connect", { args: { sessionId: "bench", host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword } });
    if (!connected.ok) throw new Error(JSON.stringify(connected));
    await installPageModule(app, AI);
    const commands = Array.from({ length: COMMANDS }, (_, i) => (i % 2 === 0 ? "ls" : `cat ${small}`));
    // The two alternate, so that a load spike of the machine falls on both; batches keep each
    // page script within the driver's script time-out.
    const timed = { runner: [], plain: [], wrapped: [], checks: [] };
    for (let at = 0; at < commands.length; at += BATCH) {
      const batch = await app.run(`
      const ai = window.__pageModules[${JSON.stringify(AI)}];
      const context = { session: { sessionId: 'bench', hostLabel: 'bench' }, addCard: () => {} };
      const folder = { current: null };
      const runner = [];
      const plain = [];
      const wrapped = [];
      const checks = [];
      for (const command of args[0]) {
        let started = performance.now();
        const answer = await ai.runAgentCommand(context, { command }, { requireConfirmation: true, folder });
        runner.push(performance.now() - started);
        if (answer.startsWith('Error')) throw new Error(answer);
        started = performance.now();
        const reply = await window.api.ssh.execTool({ sessionId: 'bench', command, timeoutMs: 120000 });
        plain.push(performance.now() - started);
        if (reply.error) throw new Error(reply.error);
        started = performance.now();
        await window.api.ssh.execTool({ sessionId: 'bench', command: ai.wrapForegroundCommand(command, folder.current ?? undefined), timeoutMs: 120000 });
        wrapped.push(performance.now() - started);
        started = performance.now();
        for (let i = 0; i < 100; i++) {
          ai.validateBashCommand(command);
          ai.detectBlockedSleepPattern(command);
          ai.runsWithoutCard(command, { workingDirectory: folder.current ?? undefined });
          ai.interpretCommandResult(command, 0);
          ai.isSilentBashCommand(command);
        }
        checks.push((performance.now() - started) / 100);
      }
      return { runner, plain, wrapped, checks };`, commands.slice(at, at + BATCH));
      timed.runner.push(...batch.runner);
      timed.plain.push(...batch.plain);
      timed.wrapped.push(...batch.wrapped);
      timed.checks.push(...batch.checks);
    }
    const runner = median(timed.runner);
    const plain = median(timed.plain);
    const ms = (value) => `${value.toFixed(2)} ms`;
    console.log(`${COMMANDS} read-only commands (ls, cat of a small file) on the fixture sshd, median per command:`);
    console.log(`  through the agent's runner (checks, card decision, folder and marker, echo): ${ms(runner)}`);
    console.log(`  reference, the same commands as plain ssh_exec_tool calls: ${ms(plain)}`);
    console.log(`  of which the shell's part, the wrapped text as a plain call: ${ms(median(timed.wrapped))}`);
    console.log(`  of which the page's checks alone (validator, card decision, exit-code meaning), 100 runs each: ${ms(median(timed.checks))}`);
    console.log(`  the runner's own cost: ${ms(runner - plain)} (goal: at most 3 ms)`);
    console.log(`load average while it ran: ${loadavg().map((l) => l.toFixed(2)).join(" ")} (the machine is shared: figures are noisy)`);
  } finally {
    await app.quit();
    rmSync(small, { force: true });
    profile.remove();
    await display.stop();
    await sshd.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

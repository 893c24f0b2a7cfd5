// The agent's file tools against SFTP on the fixture sshd, in the same run: a 3 MiB file read
// through read_file (its lines as one range) and through the write tools' snapshot, beside
// sftp_read_file of it; a 500 KB file written through the write executor (the content on the
// exec's standard input, checked copy, in-place write, SHA-256 check), beside sftp_write_file of
// the same text. Goal: each within 3x of SFTP.
// RUNS sets how many of each are timed.
import { loadavg } from "node:os";
import { join } from "node:path";
import { writeFileSync, chownSync, rmSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { launchApp, makeProfile, startDisplay } from "../../tests/e2e/harness.mjs";
import { installPageModule } from "../../tests/e2e/page_module.mjs";
import { startSshd, e2eUser, e2ePassword } from "../../tests/e2e/sshd.mjs";

const RUNS = Number(process.env.RUNS ?? 7);
const AI = "src/features/ai/index.ts";
const READ_LINES = 3 * 1024 * 1024 / 64;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const sshd = await startSshd();
  const display = await startDisplay();
  const profile = makeProfile();
  const uid = Number(execFileSync("id", ["-u", e2eUser], { encoding: "utf8" }));
  const big = join(sshd.home, "bench-read.txt");
  // 64-byte lines: 3 MiB in all.
  writeFileSync(big, Array.from({ length: READ_LINES }, (_, i) => `${String(i).padStart(10, "0")} ${"x".repeat(52)}\n`).join(""));
  chownSync(big, uid, uid);
  const app = await launchApp({ display: display.display, profile });
  try {
    const args = { sessionId: "bench", host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword };
    for (const command of ["ssh_connect", "sftp_connect"]) {
      const connected = await app.invoke(command, { args });
      if (!connected.ok) throw new Error(JSON.stringify(connected));
    }
    await installPageModule(app, AI);
    const timed = { toolRead: [], snapshot: [], sftpRead: [], toolWrite: [], sftpWrite: [] };
    for (let run = 0; run < RUNS; run++) {
      const one = await app.run(`
        const ai = window.__pageModules[${JSON.stringify(AI)}];
        const [path, lines, home, run] = args;
        const settings = { ...ai.defaultAgentSettings(), allowFileWrite: true };
        const context = { session: { sessionId: 'bench', hostLabel: 'bench' }, addCard: () => {}, settings };
        const content = 'w'.repeat(99) + '\\n';
        const text = content.repeat(5000);
        const time = async (work) => { const started = performance.now(); const answer = await work(); return [performance.now() - started, answer]; };
        const [toolRead, read] = await time(() => ai.executeAgentReadFileTool(context, { path, offset: 1, limit: lines }));
        if (read.startsWith('Error')) throw new Error(read);
        const [snapshot, whole] = await time(() => ai.readRemoteFileSnapshot('bench', path));
        if (whole === null || whole.length !== lines * 64) throw new Error('snapshot of ' + (whole?.length ?? 'null'));
        const [sftpRead, reply] = await time(() => window.api.sftp.readFile('bench', path));
        if (reply.error) throw new Error(reply.error);
        const [toolWrite, written] = await time(() => ai.executeWriteTool(context, { path: home + '/bench-tool-' + run + '.txt', content: text }));
        if (!written.startsWith('File created')) throw new Error(written);
        const [sftpWrite, sent] = await time(() => window.api.sftp.writeFile('bench', home + '/bench-sftp-' + run + '.txt', text));
        if (sent && sent.error) throw new Error(sent.error);
        return { toolRead, snapshot, sftpRead, toolWrite, sftpWrite };`, big, READ_LINES, sshd.home, run);
      for (const key of Object.keys(timed)) timed[key].push(one[key]);
    }
    const ms = (value) => `${value.toFixed(1)} ms`;
    const ratio = (value, reference) => `${(value / reference).toFixed(2)}x SFTP`;
    const [toolRead, snapshot, sftpRead, toolWrite, sftpWrite] = ["toolRead", "snapshot", "sftpRead", "toolWrite", "sftpWrite"].map((key) => median(timed[key]));
    console.log(`the agent's file tools beside SFTP on the fixture sshd, median of ${RUNS} runs:`);
    console.log(`  read 3 MiB, read_file of its ${READ_LINES} lines as one range: ${ms(toolRead)} (${ratio(toolRead, sftpRead)}; goal: within 3x)`);
    console.log(`  read 3 MiB, the write tools' snapshot of it: ${ms(snapshot)} (${ratio(snapshot, sftpRead)})`);
    console.log(`  reference, sftp_read_file of it: ${ms(sftpRead)}`);
    console.log(`  write 500 KB through the write executor (content on stdin, checked copy, in-place write, SHA-256 check): ${ms(toolWrite)} (${ratio(toolWrite, sftpWrite)}; goal: within 3x)`);
    console.log(`  reference, sftp_write_file of it: ${ms(sftpWrite)}`);
    console.log(`load average while it ran: ${loadavg().map((l) => l.toFixed(2)).join(" ")} (the machine is shared: figures are noisy)`);
  } finally {
    await app.quit();
    rmSync(big, { force: true });
    for (let run = 0; run < RUNS; run++) for (const name of ["tool", "sftp"]) rmSync(join(sshd.home, `bench-${name}-${run}.txt`), { force: true });
    profile.remove();
    await display.stop();
    await sshd.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

// Download throughput from the file browser in the real window against the fixture sshd: a
// 1 GiB file downloaded with the panel's "Download" (click until the transfer's last progress
// event reaches the page), beside the same file through the `sftp_download` command alone,
// which is what bench/sftp measures. The panel must not slow the transfer: the ratio is printed.
// DOWNLOAD_MB makes a shorter run; ROUNDS repeats both (the best of each is compared).
import { chownSync, rmSync, statSync, writeFileSync, openSync, writeSync, closeSync, mkdirSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { loadavg } from "node:os";
import { join } from "node:path";
import { makeProfile, startDisplay } from "../../tests/e2e/harness.mjs";
import { signedInApps } from "../signed_in_apps.mjs";
import { startSshd, e2eUser, e2ePassword } from "../../tests/e2e/sshd.mjs";
import { openHostTab } from "../../tests/e2e/terminal_panes.mjs";

const BYTES = Number(process.env.DOWNLOAD_MB ?? 1024) * 1024 * 1024;
const ROUNDS = Number(process.env.ROUNDS ?? 2);
const NAME = "panel-bench.bin";

function writeBigFile(path) {
  const block = Buffer.alloc(1 << 20);
  for (let i = 0; i < block.length; i += 1) block[i] = (i * 131 + 7) & 0xff;
  const fd = openSync(path, "w");
  for (let written = 0; written < BYTES; written += block.length) writeSync(fd, block, 0, Math.min(block.length, BYTES - written));
  closeSync(fd);
}

const mbps = (seconds) => `${(BYTES / seconds / 1e6).toFixed(1)} MB/s`;

async function main() {
  const sshd = await startSshd();
  const display = await startDisplay();
  const profile = makeProfile();
  const folder = join(profile.dataHome, "com.vantrel.app");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "hosts.json"), JSON.stringify([{ id: "bench", name: "bench", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" }]));
  const remoteFile = join(sshd.home, NAME);
  writeBigFile(remoteFile);
  const uid = Number(execFileSync("id", ["-u", e2eUser]).toString());
  chownSync(remoteFile, uid, uid);
  const downloads = join(profile.home, "Downloads");
  const apps = signedInApps();
  const app = await apps.launch({ display: display.display, profile });
  try {
    await app.command("POST", "/timeouts", { script: 600000 });
    await app.invoke("creds_set", { id: "bench", cred: { password: e2ePassword } });
    await openHostTab(app, "bench");
    await app.waitFor("return !!document.querySelector('.terminal-panel-host .xterm-rows') && /\\$ *$/m.test(document.querySelector('.terminal-panel-host .xterm-rows').textContent.replace(/\\u00a0/g, ' '))", "the prompt", 60000);
    const sessionId = await app.run("return document.querySelector('.terminal-panel-host').dataset.sessionId;");
    await app.click(".pane-chrome__segment button:nth-child(2)");
    await app.waitFor("return !!document.querySelector('.sftp-panel__path');", "the file browser", 60000);
    const path = await app.run(`const input = document.querySelector('.sftp-panel__path');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(input, args[0]);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.form.requestSubmit();
      return args[0];`, sshd.home);
    const rowSelector = `.sftp-row[data-path=${JSON.stringify(`${path}/${NAME}`)}] .sftp-row__main`;
    await app.waitFor(`return !!document.querySelector(${JSON.stringify(rowSelector)});`, "the file's row", 60000);

    // Seconds from the click on "Download" until the transfer's done event reaches the page.
    const viaPanel = () =>
      app.run(`const done = new Promise((resolve) => {
          const off = window.api.sftp.onProgress((p) => { if (p.done && p.name === args[1]) { off(); resolve(performance.now()); } });
        });
        const target = document.querySelector(args[0]);
        const r = target.getBoundingClientRect();
        target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + 5 }));
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const item = [...document.querySelectorAll('.sftp-menu [role=menuitem]')].find((b) => b.textContent === 'Download');
        const clicked = performance.now();
        item.click();
        return ((await done) - clicked) / 1000;`, rowSelector, NAME);
    const viaCommand = (local) =>
      app.run(`const start = performance.now();
        const reply = await window.api.sftp.download(args[0], args[1], args[2], 'dl-bench-' + Date.now());
        if (reply.error) throw new Error(reply.error);
        return (performance.now() - start) / 1000;`, sessionId, `${path}/${NAME}`, local);

    const panel = [];
    const command = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const direct = join(downloads, `direct-${NAME}`);
      command.push(await viaCommand(direct));
      rmSync(direct, { force: true });
      panel.push(await viaPanel());
      if (statSync(join(downloads, NAME)).size !== BYTES) throw new Error("the panel's download is not whole");
      rmSync(join(downloads, NAME), { force: true });
    }
    const bestPanel = Math.min(...panel);
    const bestCommand = Math.min(...command);
    console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${execFileSync("nproc").toString().trim()} cores`);
    console.log(`${(BYTES / 1024 / 1024).toFixed(0)} MiB download, best of ${ROUNDS}:`);
    console.log(`  sftp_download command alone (bench/sftp's path)  ${mbps(bestCommand).padStart(12)}  ${bestCommand.toFixed(2)} s   rounds: ${command.map((s) => s.toFixed(2)).join(", ")} s`);
    console.log(`  from the file browser's Download                ${mbps(bestPanel).padStart(12)}  ${bestPanel.toFixed(2)} s   rounds: ${panel.map((s) => s.toFixed(2)).join(", ")} s`);
    console.log(`  panel / command: ${(bestCommand / bestPanel).toFixed(3)} (goal: at least 0.9)`);
  } finally {
    await app.quit();
    await apps.stop();
    profile.remove();
    await display.stop();
    await sshd.stop();
    rmSync(remoteFile, { force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

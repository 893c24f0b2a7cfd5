// The real account service for end-to-end tests: the built binary on a free loopback port with
// its own SQLite file and outbox in a temporary folder.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort, repoRoot } from "./harness.mjs";

const serviceBinary = process.env.VANTREL_ACCOUNT_SERVICE ?? join(repoRoot, "build", "release", "service", "vantrel-account-service");

export async function startAccountService() {
  const folder = mkdtempSync(join(tmpdir(), "vantrel-e2e-service-"));
  const port = await freePort();
  const child = spawn(serviceBinary, ["--listen", `127.0.0.1:${port}`, "--database", join(folder, "account.db"), "--outbox", join(folder, "outbox.jsonl"), "--threads", "2"], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  let log = "";
  await new Promise((resolve, reject) => {
    child.stderr.on("data", (data) => {
      log += data;
      if (log.includes("listening on port")) resolve();
    });
    child.on("exit", (code) => reject(new Error(`the account service ended (${code}): ${log}`)));
  });
  return {
    port,
    baseUrl: `http://127.0.0.1:${port}/account-api`,
    stop() {
      child.kill("SIGTERM");
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

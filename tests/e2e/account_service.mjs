// The project's own account service on a free loopback port, in a throw-away folder, with its
// outbox (the e-mails it would send) and its request log (one line per answered request).
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { freePort } from "./harness.mjs";

const repoRoot = resolve(new URL("../..", import.meta.url).pathname);
export const serviceBinary = process.env.VANTREL_ACCOUNT_SERVICE ?? join(repoRoot, "build", "release", "service", "vantrel-account-service");

export async function startAccountService({ binary = serviceBinary } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "vantrel-e2e-service-"));
  const port = await freePort();
  const outbox = join(folder, "outbox.jsonl");
  const child = spawn(binary, ["--listen", `127.0.0.1:${port}`, "--database", join(folder, "account.db"), "--outbox", outbox, "--threads", "2"], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  let log = "";
  await new Promise((resolveStart, reject) => {
    child.stderr.on("data", (data) => {
      log += data;
      if (log.includes("listening on port")) resolveStart();
    });
    child.on("exit", (code) => reject(new Error(`the account service ended (${code}): ${log}`)));
  });
  return {
    port,
    baseUrl: `http://127.0.0.1:${port}/account-api`,
    // Answered requests as "METHOD /path STATUS", in order.
    requests: () => [...log.matchAll(/^(GET|PUT|POST|DELETE|PATCH) (\S+) (\d{3}) /gm)].map((m) => `${m[1]} ${m[2]} ${m[3]}`),
    // The last code mailed to the address.
    lastCode(email) {
      if (!existsSync(outbox)) return null;
      const mails = readFileSync(outbox, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
      const mail = mails.reverse().find((m) => String(m.to).toLowerCase() === email.toLowerCase());
      return String(mail?.body ?? "").match(/\b(\d{6})\b/)?.[1] ?? null;
    },
    async stop() {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

let accounts = 0;

// Registers a fresh account in the app's window against the service and reloads the page, so
// that the sign-in gate opens on the workspace; a profile that is signed in already is kept.
// Answers the account (its e-mail, user name and password), or null when it was signed in.
export async function signInForTests(app, service) {
  const status = await app.run("return window.api.account.status();");
  if (status?.loggedIn) return null;
  const set = await app.run("return window.api.account.setApiBaseUrl(args[0]);", service.baseUrl);
  if (!set?.ok) throw new Error(`the test service was refused: ${JSON.stringify(set)}`);
  accounts += 1;
  const username = `e2e-${process.pid}-${accounts}`;
  const account = { email: `${username}@example.com`, username, password: "e2e-password-1" };
  const reply = await app.run("return window.api.account.register(args[0], args[1], args[2]);", account.email, account.password, account.username);
  if (!reply?.ok) throw new Error(`registering the test account failed: ${JSON.stringify(reply)}`);
  await app.reload();
  return account;
}

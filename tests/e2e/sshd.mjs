// A real OpenSSH server on 127.0.0.1 for the end-to-end tests, with one password user, and on
// request two more that may use sudo: one without a password, one with.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import net from "node:net";
import { freePort, repoRoot } from "./harness.mjs";

export const e2eUser = "vt_e2e";
export const e2ePassword = "e2e-Passw0rd";

// Passwordless sudo, and sudo that asks for the password.
export const sudoUser = "vt_e2e_sudo";
export const sudoPasswordUser = "vt_e2e_sudopw";

function ensureUser(name = e2eUser) {
  try {
    execFileSync("id", [name], { stdio: "ignore" });
  } catch {
    execFileSync("useradd", ["-m", "-s", "/bin/bash", name]);
  }
  execFileSync("chpasswd", { input: `${name}:${e2ePassword}\n` });
}

function ensureSudoUsers() {
  ensureUser(sudoUser);
  ensureUser(sudoPasswordUser);
  const rules = join("/etc/sudoers.d", "vantrel-e2e");
  writeFileSync(rules, `${sudoUser} ALL=(ALL) NOPASSWD: ALL\n${sudoPasswordUser} ALL=(ALL) ALL\n`, { mode: 0o440 });
  execFileSync("visudo", ["-cf", rules], { stdio: "ignore" });
}

function banner(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("data", (data) => { socket.destroy(); resolve(data.toString().startsWith("SSH-2.0-")); });
    socket.once("error", () => resolve(false));
  });
}

export async function startSshd({ sudoUsers = false } = {}) {
  ensureUser();
  if (sudoUsers) ensureSudoUsers();
  const dir = mkdtempSync(join(tmpdir(), "vantrel-e2e-sshd-"));
  const port = await freePort();
  for (const type of ["ed25519", "ecdsa"]) execFileSync("ssh-keygen", ["-q", "-t", type, "-N", "", "-f", join(dir, `ssh_host_${type}_key`)]);
  // The password user has no keys: the folder of authorised keys stays empty.
  mkdirSync(join(dir, "authorized_keys"));
  mkdirSync("/run/sshd", { recursive: true, mode: 0o755 });
  // The configuration the backend's tests use too.
  const fields = { PORT: String(port), FOLDER: dir, MAX_SESSIONS: "100", SFTP_SERVER: "/usr/lib/openssh/sftp-server" };
  const shared = readFileSync(join(repoRoot, "tests", "fixtures", "sshd_config.in"), "utf8");
  const config = join(dir, "sshd_config");
  writeFileSync(config, shared.replace(/@([A-Z_]+)@/g, (_, name) => fields[name]));
  const server = spawn("/usr/sbin/sshd", ["-D", "-e", "-f", config], { stdio: ["ignore", "ignore", "pipe"] });
  const deadline = Date.now() + 10000;
  while (!(await banner(port))) {
    if (Date.now() > deadline) throw new Error("sshd did not start");
    await new Promise((r) => setTimeout(r, 30));
  }
  return {
    port,
    home: `/home/${e2eUser}`,
    // Holds `authorized_keys/<user>` for a client that logs in with a key of its own.
    folder: dir,
    // The connections this server serves: sshd forks one child per client. Counted from our own
    // sshd's children, since other suites may log in as the same user to their own servers.
    connections() {
      try {
        return execFileSync("pgrep", ["-P", String(server.pid)]).toString().trim().split("\n").filter(Boolean).length;
      } catch {
        return 0;
      }
    },
    // Ends every connection this server serves, as a network that goes away would.
    dropConnections() {
      let children = [];
      try {
        children = execFileSync("pgrep", ["-P", String(server.pid)]).toString().trim().split("\n").filter(Boolean);
      } catch {
        // pgrep exits non-zero when there is none.
      }
      for (const pid of children) process.kill(Number(pid), "SIGKILL");
      return children.length;
    },
    async stop() {
      server.kill("SIGTERM");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A real OpenSSH server on 127.0.0.1 for the end-to-end tests, with one password user, and on
// request two more that may use sudo (one without a password, one with), a user whose PATH has no
// ripgrep, and a git repository in the first user's home.
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, readdirSync, readFileSync, writeFileSync, rmSync, mkdirSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import net from "node:net";
import { freePort, repoRoot } from "./harness.mjs";

export const e2eUser = "vt_e2e";
export const e2ePassword = "e2e-Passw0rd";

// Passwordless sudo, and sudo that asks for the password.
export const sudoUser = "vt_e2e_sudo";
export const sudoPasswordUser = "vt_e2e_sudopw";
// Logs in with a PATH that holds every program of /usr/bin but ripgrep.
export const noRipgrepUser = "vt_e2e_norg";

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

// A folder anyone may read, with a link to each program of /usr/bin except rg.
function pathWithoutRipgrep() {
  const bin = mkdtempSync(join(tmpdir(), "vantrel-e2e-norg-"));
  chmodSync(bin, 0o755);
  for (const name of readdirSync("/usr/bin")) if (name !== "rg") symlinkSync(join("/usr/bin", name), join(bin, name));
  return bin;
}

// A repository with one commit on main, owned by the user so that git trusts it.
export function gitRepository(path) {
  const git = (...args) => execFileSync("git", ["-C", path, "-c", "user.name=e2e", "-c", "user.email=e2e@localhost", ...args], { stdio: "ignore" });
  mkdirSync(path);
  execFileSync("git", ["init", "-q", "-b", "main", path], { stdio: "ignore" });
  writeFileSync(join(path, "README"), "fixture\n");
  git("add", "README");
  git("commit", "-q", "-m", "first commit");
  git("branch", "other");
  execFileSync("chown", ["-R", `${e2eUser}:`, path]);
}

function banner(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("data", (data) => { socket.destroy(); resolve(data.toString().startsWith("SSH-2.0-")); });
    socket.once("error", () => resolve(false));
  });
}

export async function startSshd({ sudoUsers = false, noRipgrep = false, gitRepo = false } = {}) {
  ensureUser();
  if (sudoUsers) ensureSudoUsers();
  if (noRipgrep) ensureUser(noRipgrepUser);
  const bin = noRipgrep ? pathWithoutRipgrep() : null;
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
  const matches = bin ? `Match User ${noRipgrepUser}\n  SetEnv PATH=${bin}\n` : "";
  writeFileSync(config, shared.replace(/@([A-Z_]+)@/g, (_, name) => fields[name]) + matches);
  const server = spawn("/usr/sbin/sshd", ["-D", "-e", "-f", config], { stdio: ["ignore", "ignore", "pipe"] });
  const deadline = Date.now() + 10000;
  while (!(await banner(port))) {
    if (Date.now() > deadline) throw new Error("sshd did not start");
    await new Promise((r) => setTimeout(r, 30));
  }
  // Named by the port: other suites may use the same user's home at the same time.
  const repo = gitRepo ? `/home/${e2eUser}/repo-${port}` : null;
  if (repo) gitRepository(repo);
  return {
    port,
    home: `/home/${e2eUser}`,
    repo,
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
      for (const made of [dir, bin, repo]) if (made) rmSync(made, { recursive: true, force: true });
    },
  };
}

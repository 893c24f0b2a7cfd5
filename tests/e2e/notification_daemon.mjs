// A D-Bus session bus of the test's own with dunst as its notification daemon: what the app
// shows on the desktop arrives here as dunst prints it.
import { spawn, execFileSync } from "node:child_process";
import { waitFor } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// dunst -print writes each notification as a block of "\tfield: 'value'" lines in braces.
function parseNotifications(text) {
  return [...text.matchAll(/^\{\n([\s\S]*?)^\}/gm)].map(([, block]) => {
    const field = (name) => new RegExp(`^\\t${name}: '([\\s\\S]*?)'$`, "m").exec(block)?.[1];
    return { appname: field("appname"), summary: field("summary"), body: field("body") };
  });
}

export async function startNotificationDaemon(display) {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], { stdio: ["ignore", "pipe", "pipe"] });
  let busOutput = "";
  bus.stdout.on("data", (d) => (busOutput += d));
  const address = (await waitFor(() => /^(unix:\S+)\n/.exec(busOutput), "the session bus"))[1];
  const env = { DBUS_SESSION_BUS_ADDRESS: address };
  const dunst = spawn("dunst", ["-print"], { env: { ...process.env, DISPLAY: display, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  let printed = "";
  let said = "";
  dunst.stdout.on("data", (d) => (printed += d));
  dunst.stderr.on("data", (d) => (said += d));
  const owned = () => {
    try {
      const args = ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"];
      return execFileSync("dbus-send", args, { env: { ...process.env, ...env } }).toString().includes("boolean true");
    } catch {
      return false;
    }
  };
  try {
    await waitFor(owned, "dunst to own the notification service");
  } catch (error) {
    dunst.kill("SIGTERM");
    bus.kill("SIGTERM");
    throw new Error(`${error.message}: ${said}`);
  }
  return {
    env,
    received: () => parseNotifications(printed),
    /** The first notification matching `test`, once dunst has printed it. */
    waitFor: (test, what = "the notification", timeoutMs) => waitFor(() => parseNotifications(printed).find(test), what, timeoutMs),
    async stop() {
      dunst.kill("SIGTERM");
      bus.kill("SIGTERM");
      await sleep(100);
    },
  };
}

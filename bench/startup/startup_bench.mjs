// Start-up figures of the app beside a minimal WebKitGTK program, both measured the same way:
// - exec until the first frame of page content is on the screen (the X root polled with xwd
//   until a large area is neither black nor a light window background);
// - process-tree PSS once started; for the app also with four open terminal panes;
// - the app signed out (the sign-in card) beside signed in (its start pulls the account's data
//   from the project's account service on loopback first), and hop by hop where each start
//   spends its time: the page's own start-up marks, read through WebDriver in runs of their own.
import { spawn, execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { appBinary, launchApp, makeProfile } from "../../tests/e2e/harness.mjs";
import { signInForTests, startAccountService } from "../../tests/e2e/account_service.mjs";
import { openLocalTerminal } from "../../tests/e2e/terminal_panes.mjs";
import { treePssMiB } from "../process_memory.mjs";

const RUNS = 3;
const PAINTED_PIXELS = 50000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function blackDisplay() {
  const number = 100 + Math.floor(Math.random() * 800);
  const display = `:${number}`;
  const xvfb = spawn("Xvfb", [display, "-screen", "0", "1600x1000x24", "-br", "-nolisten", "tcp"], { stdio: "ignore" });
  while (!existsSync(`/tmp/.X11-unix/X${number}`)) await sleep(20);
  return { display, stop: () => xvfb.kill("SIGTERM") };
}

// Pixels of the root window that show page content: neither black nor a light window background.
function contentPixels(display) {
  const dump = execFileSync("xwd", ["-root", "-silent", "-display", display], { maxBuffer: 64 * 1024 * 1024 });
  const headerSize = dump.readUInt32BE(0);
  const colours = dump.readUInt32BE(76);
  let count = 0;
  for (let i = headerSize + colours * 12; i + 3 < dump.length; i += 4) {
    const b = dump[i], g = dump[i + 1], r = dump[i + 2];
    if (r + g + b > 0 && !(r > 0xd0 && g > 0xd0 && b > 0xd0)) count += 1;
  }
  return count;
}

// A profile that has started once: signed in (its window opens on the workspace of an account
// of `service`) or signed out (the sign-in card). Both compared starts then find their data
// folder and the web view's stores made, as any start after the first does.
async function startedProfile(service) {
  const display = await blackDisplay();
  const profile = makeProfile();
  const app = await launchApp({ display: display.display, profile });
  try {
    if (service) await signInForTests(app, service);
  } finally {
    await app.quit();
    display.stop();
  }
  return profile;
}

async function measureStart(binary, kept = null) {
  const display = await blackDisplay();
  const profile = kept ?? makeProfile();
  const env = { ...process.env, DISPLAY: display.display, HOME: profile.home, XDG_DATA_HOME: profile.dataHome };
  const started = performance.now();
  const child = spawn(binary, [], { env, stdio: "ignore" });
  let painted = null;
  while (performance.now() - started < 30000) {
    if (contentPixels(display.display) > PAINTED_PIXELS) {
      painted = performance.now() - started;
      break;
    }
  }
  await sleep(3000);
  const pss = treePssMiB(child.pid).mib;
  child.kill("SIGTERM");
  await new Promise((r) => child.once("exit", r));
  display.stop();
  if (!kept) profile.remove();
  return { painted, pss };
}

async function appWithFourTerminals(service) {
  const display = await blackDisplay();
  const profile = makeProfile();
  const app = await launchApp({ display: display.display, profile });
  try {
    await signInForTests(app, service);
    // One at a time: a new tab takes the focus, and only the focused pane connects.
    for (let i = 1; i <= 4; i++) {
      await openLocalTerminal(app);
      await app.waitFor(`return document.querySelectorAll('.terminal-panel-host .xterm-rows').length >= ${i}`, `terminal pane ${i}`, 30000);
    }
    await sleep(3000);
    const pid = Number(execFileSync("pgrep", ["-P", String(app.driver.pid)]).toString().trim().split("\n")[0]);
    return treePssMiB(pid).mib;
  } finally {
    await app.quit();
    profile.remove();
    display.stop();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The page's steps in the order a start takes them; a step no start reached shows "-".
const HOPS = [
  ["vantrel:boot", "main module ran"],
  ["vantrel:account-status", "account status answered"],
  ["vantrel:account-pulled", "boot pull answered"],
  ["vantrel:loading-committed", "loading screen committed"],
  ["vantrel:app-loaded", "application modules loaded"],
  ["vantrel:gate-committed", "gate committed"],
  ["first-paint", "first paint"],
  ["first-contentful-paint", "first contentful paint"],
  ["vantrel:app-committed", "workspace committed"],
];

// Milliseconds from the page's time origin to each step of one start.
async function startHops(profile, shown) {
  const display = await blackDisplay();
  const app = await launchApp({ display: display.display, profile });
  try {
    await app.waitFor(`return ${shown};`, shown, 30000);
    return await app.run(`const steps = {};
      for (const entry of [...performance.getEntriesByType("mark"), ...performance.getEntriesByType("paint")]) steps[entry.name] ??= entry.startTime;
      return steps;`);
  } finally {
    await app.quit();
    display.stop();
  }
}

// The service's own answer on loopback, without the app: an unauthorised data request.
async function serviceRoundTrip(service) {
  const times = [];
  for (let i = 0; i < 9; i++) {
    const started = performance.now();
    await (await fetch(`${service.baseUrl}/api/data`)).text();
    times.push(performance.now() - started);
  }
  return median(times);
}

function printHops(signedIn, signedOut) {
  // A step that only some starts reported says in how many.
  const cell = (runs, name) => {
    const values = runs.map((steps) => steps[name]).filter((v) => v !== undefined);
    if (values.length === 0) return "-";
    return `${median(values).toFixed(0)} ms${values.length < runs.length ? ` (${values.length}/${runs.length})` : ""}`;
  };
  console.log(`hops from the page's time origin (median of ${signedIn.length}; signed in / signed out):`);
  for (const [name, label] of HOPS) console.log(`  ${label.padEnd(30)} ${cell(signedIn, name).padStart(14)} / ${cell(signedOut, name).padStart(14)}`);
}

async function main() {
  const minimal = process.env.MINIMAL_WEBVIEW;
  const service = await startAccountService();
  const signedIn = await startedProfile(service);
  const signedOut = await startedProfile(null);
  const runs = { app: [], minimal: [], signedIn: [], signedOut: [] };
  for (let i = 0; i < RUNS; i++) {
    runs.app.push(await measureStart(appBinary));
    runs.signedIn.push(await measureStart(appBinary, signedIn));
    runs.signedOut.push(await measureStart(appBinary, signedOut));
    runs.minimal.push(await measureStart(minimal));
  }
  const figure = (name) => ({
    painted: median(runs[name].map((r) => r.painted ?? Infinity)),
    pss: median(runs[name].map((r) => r.pss)),
  });
  const app = figure("app");
  const ref = figure("minimal");
  const pulled = figure("signedIn");
  const card = figure("signedOut");
  console.log(`exec to first painted frame (median of ${RUNS}): app ${app.painted.toFixed(0)} ms, minimal WebKitGTK ${ref.painted.toFixed(0)} ms, ratio ${(app.painted / ref.painted).toFixed(2)} (goal <= 1.3)`);
  console.log(`process-tree PSS after start: app ${app.pss.toFixed(1)} MiB, minimal WebKitGTK ${ref.pss.toFixed(1)} MiB, ratio ${(app.pss / ref.pss).toFixed(2)}`);
  console.log(`exec to first painted frame (median of ${RUNS}): profiles started once before, signed in, with the boot pull from the loopback service, ${pulled.painted.toFixed(0)} ms, signed out (the sign-in card) ${card.painted.toFixed(0)} ms, difference ${(pulled.painted - card.painted).toFixed(0)} ms (goal <= 150 ms; the machine is shared, so the figures are noisy)`);
  const hops = { signedIn: [], signedOut: [] };
  for (let i = 0; i < RUNS; i++) {
    hops.signedIn.push(await startHops(signedIn, `performance.getEntriesByName("vantrel:app-committed").length > 0`));
    hops.signedOut.push(await startHops(signedOut, `!!document.querySelector("#root .auth-gate__card")`));
  }
  printHops(hops.signedIn, hops.signedOut);
  console.log(`the service's answer on loopback (an unauthorised data request, median of 9): ${(await serviceRoundTrip(service)).toFixed(1)} ms`);
  const fourPanes = await appWithFourTerminals(service);
  signedIn.remove();
  signedOut.remove();
  await service.stop();
  console.log(`process-tree PSS with four terminal panes: app ${fourPanes.toFixed(1)} MiB, ratio to minimal ${(fourPanes / ref.pss).toFixed(2)} (goal <= 1.3)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

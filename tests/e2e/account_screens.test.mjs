// The account screens in the real window, as a person uses them, against the real account
// service on loopback: the sign-in card, the delayed push, a second and a third device, the
// e-mail code from the outbox, a password change, a conflict merged three ways, another
// account on a device that holds the first one's hosts, an account deleted, a change that
// goes out as the window closes, and a pulled preference in the first window of a start.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { appForTests, xdotool } from "./harness.mjs";
import { startAccountService } from "./account_service.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let service;
before(async () => {
  service = await startAccountService();
});
after(async () => {
  await service?.stop();
});

const env = appForTests({ windowManager: true, start: false, signedIn: false });
const alice = { email: "alice@example.com", username: "alice", password: "Alice-pass-1", newPassword: "Alice-pass-2!" };
const bob = { email: "Bob@Example.com", username: "bob_b", password: "Bob-pass-22" };
const profiles = {};
const running = {};

const puts = () => service.requests().filter((r) => r.startsWith("PUT /api/data ")).length;
const openedApp = "return document.readyState === 'complete' && !!document.querySelector('#root .app') && !document.querySelector('.auth-gate');";
const cardShown = "return document.readyState === 'complete' && !!document.querySelector('.auth-gate__card');";

// Several windows share the display: the keyboard and the pointer go to the app's own one.
function focus(app) {
  const display = env.display.display;
  const pid = execFileSync("pgrep", ["-P", String(app.driver.pid)]).toString().trim().split("\n")[0];
  const windows = xdotool(display, "search", "--sync", "--onlyvisible", "--pid", pid).split("\n");
  const window = windows.find((id) => !/Geometry: 1x1$/m.test(xdotool(display, "getwindowgeometry", id)));
  xdotool(display, "windowactivate", "--sync", window);
}

const keys = (app, ...names) => {
  focus(app);
  xdotool(env.display.display, "key", ...names);
};

async function typeInto(app, selector, text) {
  await app.click(selector);
  keys(app, "ctrl+a", "BackSpace");
  xdotool(env.display.display, "type", "--delay", "30", text);
  await app.waitFor(`return document.querySelector(${JSON.stringify(selector)}).value === ${JSON.stringify(text)};`, `${selector} to hold what was typed`, 10000);
}

// Marks the last enabled element under `scope` matching `tag` whose text is `text` (a dialog's
// button comes after the page's own), and clicks it.
async function clickText(app, text, scope = "body", tag = "button") {
  await app.waitFor(
    `const [scope, text, tag] = args;
     document.querySelectorAll('[data-e2e-click]').forEach((e) => e.removeAttribute('data-e2e-click'));
     const found = [...document.querySelectorAll(scope + ' ' + tag)].filter((e) => e.textContent.trim() === text && !e.disabled).at(-1);
     if (found) found.setAttribute('data-e2e-click', '1');
     return !!found;`.replace("const [scope, text, tag] = args;", `const [scope, text, tag] = ${JSON.stringify([scope, text, tag])};`),
    `"${text}"`,
  );
  await app.click("[data-e2e-click]");
}

// A window on the named profile (kept across restarts), pointed at the test's service.
async function start(name) {
  profiles[name] ??= env.newProfile();
  const app = await env.launch({ profile: profiles[name] });
  running[name] = app;
  await app.waitFor("return !!document.querySelector('.auth-gate__card, #root .app');", "the card or the workspace", 30000);
  if (!(await app.run("return window.api.account.status();")).loggedIn)
    assert.equal((await app.run("return window.api.account.setApiBaseUrl(args[0]);", service.baseUrl)).ok, true);
  return app;
}

async function stop(name) {
  await running[name]?.quit();
  delete running[name];
}

async function signInOnCard(app, identifier, password) {
  await typeInto(app, ".auth-gate__card input[type=text]", identifier);
  await typeInto(app, ".auth-gate__card input[type=password]", password);
  keys(app, "Return");
}

async function registerOnCard(app, account) {
  await clickText(app, "Create one", ".auth-gate__switch");
  const field = (n) => `.auth-gate__form .auth-gate__field:nth-of-type(${n}) input`;
  await typeInto(app, field(1), account.email);
  await typeInto(app, field(2), account.username);
  await typeInto(app, field(3), account.password);
  await typeInto(app, field(4), account.password);
  await app.waitFor("return document.querySelector('.auth-gate__hint--match')?.textContent === 'Passwords match' && !document.querySelector('.auth-gate__submit').disabled;", "the form to be complete");
}

async function openAccountTab(app) {
  keys(app, "ctrl+comma");
  await app.waitFor("return !!document.querySelector('#settings-panel-account .account-section .settings-v2__card-title');", "the Account tab");
}

const toastShown = (app, text) => app.waitFor(`return [...document.querySelectorAll('.ui-toast')].some((t) => t.textContent.includes(${JSON.stringify(text)}));`, `the toast "${text}"`);

async function addHost(app, name, password) {
  await app.waitFor("return !!document.querySelector('.os-host-icon__card--add');", "the home screen");
  await app.click(".os-host-icon__card--add");
  await app.waitFor(`return !!document.querySelector('[role="dialog"]');`, "the host editor");
  await typeInto(app, 'input[placeholder="IP or Hostname"]', `${name}.example`);
  await typeInto(app, 'input[placeholder="Label (display name)"]', name);
  await typeInto(app, 'input[placeholder="Username"]', "deploy");
  await typeInto(app, 'input[placeholder="Password"]', password);
  await app.click(".host-modal__footer .btn-primary");
  await app.waitFor(`return !document.querySelector('[role="dialog"]');`, "the host editor to close");
}

// Right-clicks the host's card on the home screen and picks the menu item.
async function hostMenu(app, name, item) {
  const card = `[aria-label="Connect to ${name}"]`;
  await app.waitFor(`return !!document.querySelector(${JSON.stringify(card)});`, `the card of ${name}`, 30000);
  const rect = await app.run(`const r = document.querySelector(args[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, card);
  const win = await app.windowRect();
  focus(app);
  xdotool(env.display.display, "mousemove", "--sync", String(Math.round(win.x + rect.x)), String(Math.round(win.y + rect.y)));
  xdotool(env.display.display, "click", "3");
  await clickText(app, item, "body", "[role=menuitem]");
}

const hostsOf = (app) => app.run("return window.api.hosts.load().then((hosts) => hosts.filter((h) => h.authType !== 'local').map((h) => h.name).sort());");

async function waitForPuts(count, what) {
  const deadline = Date.now() + 30000;
  while (puts() < count && Date.now() < deadline) await sleep(100);
  assert.ok(puts() >= count, `${what}: ${service.requests().join(", ")}`);
}

test("a person registers on the card; a host added afterwards goes out in one push, 3.5 s after the save", async () => {
  const app = await start("first");
  await app.screenshot("account-card-sign-in");
  await registerOnCard(app, alice);
  await app.screenshot("account-card-register");
  await app.click(".auth-gate__submit");
  await app.waitFor(openedApp, "the workspace after registering", 30000);
  assert.equal(await app.run("return localStorage.getItem('vantrel.account.owner');"), alice.email);

  // Whatever the first start wrote has gone out by now.
  await sleep(4500);
  const before = puts();
  await addHost(app, "web", "web-secret");
  const saved = Date.now();
  // The push waits for 3.5 s without a change: nothing goes out at once.
  await sleep(2000);
  assert.equal(puts(), before, `pushed at once: ${service.requests().join(", ")}`);
  await waitForPuts(before + 1, "the push after the save");
  const after = Date.now() - saved;
  await sleep(5000);
  assert.equal(puts(), before + 1, `one push for one change: ${service.requests().join(", ")}`);
  console.log(`push seen ${after} ms after the test saw the host editor close (polling and a loaded machine move it)`);

  // Registered here: the e-mail is not verified yet, and the code is in the outbox.
  await openAccountTab(app);
  await app.waitFor("return document.querySelector('.account-section__title')?.textContent === '@alice';", "the account's name");
  await clickText(app, "Verify email", "#settings-panel-account");
  // The code mailed at registration is still good; the service refuses a new one within a minute.
  await app.waitFor("return !!document.querySelector('.account-section__code') && /Code sent! Check your email\\.|Wait a minute/.test(document.querySelector('.account-section__verification').textContent);", "the code section");
  const code = service.lastCode(alice.email);
  assert.match(code ?? "", /^\d{6}$/);
  await typeInto(app, ".account-section__code", code);
  await app.screenshot("account-tab-verify");
  await clickText(app, "Verify", "#settings-panel-account");
  await toastShown(app, "Email verified!");
  await app.waitFor("return !document.querySelector('.account-section__verification');", "the verification section to go");
  await app.screenshot("account-tab-signed-in");
  // Neither the password nor the code reaches the app's log or its output.
  const logFile = join(profiles.first.home, ".local", "state", "com.vantrel.app", "logs", "vantrel.log");
  const logged = `${existsSync(logFile) ? readFileSync(logFile, "utf8") : ""}${app.driver.output()}`;
  for (const secret of [alice.password, code, "web-secret"]) assert.ok(!logged.includes(secret), `the log holds ${secret}`);
  await stop("first");
});

test("a second device signs in by user name, sees the host and its password, and changes the password", async () => {
  const app = await start("second");
  await signInOnCard(app, alice.username, alice.password);
  await app.waitFor(openedApp, "the workspace after signing in", 30000);
  await app.waitFor("return !!document.querySelector('[aria-label=\"Connect to web\"]');", "the pulled host on the home screen", 30000);
  const web = await app.run("return window.api.hosts.load().then((hosts) => hosts.find((h) => h.name === 'web'));");
  assert.deepEqual(await app.run("return window.api.creds.get(args[0]);", web.id), { password: "web-secret" });

  await openAccountTab(app);
  assert.equal(await app.run("return !!document.querySelector('.account-section__verification');"), false);
  await clickText(app, "Change password", "#settings-panel-account");
  await typeInto(app, 'input[placeholder="Current password"]', alice.password);
  await typeInto(app, 'input[placeholder="New password (min 8 characters)"]', alice.newPassword);
  await typeInto(app, 'input[placeholder="Confirm new password"]', alice.newPassword);
  await clickText(app, "Update password", "#settings-panel-account");
  await toastShown(app, "Password changed. Other devices have been signed out.");
  await stop("second");

  // The first device's token was revoked: its next start shows the card.
  const first = await start("first");
  await first.waitFor(cardShown, "the card on the signed-out device", 30000);
  await signInOnCard(first, alice.email, alice.password);
  await first.waitFor("return !!document.querySelector('.auth-gate__error');", "the refusal of the old password");
  assert.doesNotMatch(await first.run("return document.querySelector('.auth-gate__error').textContent;"), /^[a-z]+(_[a-z]+)+$/);
  await signInOnCard(first, alice.email, alice.newPassword);
  await first.waitFor(openedApp, "the workspace with the new password", 30000);
  assert.deepEqual(await hostsOf(first), ["web"]);
  await stop("first");
});

test("a host deleted on one device while the other edits another: both pushes keep the deletion and the edit", async () => {
  const first = await start("first");
  const added = puts();
  await addHost(first, "db", "db-secret");
  await waitForPuts(added + 1, "the push of the new host");
  const second = await start("second");
  await second.waitFor(openedApp, "the second workspace", 30000);
  await second.waitFor("return !!document.querySelector('[aria-label=\"Connect to db\"]');", "the host db on the second device", 30000);
  assert.deepEqual(await hostsOf(second), ["db", "web"]);

  const before = puts();
  await hostMenu(second, "web", "Delete");
  await clickText(second, "Delete");
  await second.waitFor("return !document.querySelector('[aria-label=\"Connect to web\"]');", "the deleted host to go");
  await waitForPuts(before + 1, "the push of the deletion");

  // The first device has not pulled since: its push meets a newer version and merges.
  await hostMenu(first, "db", "Edit");
  await typeInto(first, 'input[placeholder="Label (display name)"]', "db-main");
  await first.click(".host-modal__footer .btn-primary");
  await first.waitFor(`return !document.querySelector('[role="dialog"]');`, "the host editor to close");
  // Refused as based on an older version, then merged and sent again.
  await waitForPuts(before + 3, "the push of the edit and its merged retry");
  await first.waitFor("return window.api.hosts.load().then((hosts) => hosts.some((h) => h.name === 'db-main'));", "the merge on the first device");
  assert.deepEqual(service.requests().filter((r) => r.startsWith("PUT /api/data ")).slice(-3).map((r) => r.split(" ")[2]), ["200", "409", "200"]);
  assert.deepEqual(await hostsOf(first), ["db-main"]);
  await stop("first");
  await stop("second");

  for (const name of ["first", "second"]) {
    const app = await start(name);
    await app.waitFor("return !!document.querySelector('[aria-label=\"Connect to db-main\"]');", `the edit on the ${name} device`, 30000);
    assert.deepEqual(await hostsOf(app), ["db-main"]);
    await stop(name);
  }
});

test("another account on the first device: the question, Remove, and nothing of the first account reaches it; then it is deleted", async () => {
  let app = await start("first");
  await openAccountTab(app);
  await clickText(app, "Sign out", "#settings-panel-account");
  await clickText(app, "Sign out");
  await app.waitFor(cardShown, "the card after signing out", 30000);
  // Signed out, the hosts stay on the device until the next account says what becomes of them.
  assert.deepEqual(await hostsOf(app), ["db-main"]);

  await registerOnCard(app, bob);
  await app.click(".auth-gate__submit");
  const question = "return document.querySelector('.auth-gate__question-text')?.textContent === 'This device holds 1 host and saved passwords of alice@example.com.';";
  await app.waitFor(question, "the question", 30000);
  await app.screenshot("account-card-previous-owner");
  const pushesBefore = puts();
  // A window closed on the question asks it again at the next start, with nothing pulled or pushed.
  await stop("first");
  app = await start("first");
  await app.waitFor(question, "the question again after a restart", 30000);
  await app.screenshot("account-gate-previous-owner-after-restart");
  assert.equal(await app.run("return !!document.querySelector('#root .app');"), false);
  assert.deepEqual(await hostsOf(app), ["db-main"]);
  assert.equal(puts(), pushesBefore);
  await clickText(app, "Remove them", ".auth-gate__question");
  await app.waitFor(openedApp, "the workspace of the new account", 30000);
  assert.deepEqual(await hostsOf(app), []);
  assert.equal((await app.run("return localStorage.getItem('vantrel.account.owner');")).toLowerCase(), bob.email.toLowerCase());
  await sleep(4500);
  await stop("first");

  const third = await start("third");
  await signInOnCard(third, bob.username, bob.password);
  await third.waitFor(openedApp, "the new account on a third device", 30000);
  assert.deepEqual(await hostsOf(third), []);
  const keys = await third.run("return window.api.aiKeys.get('openai');");
  assert.equal(keys, null);
  console.log(`pushes of the new account: ${puts() - pushesBefore}`);

  await openAccountTab(third);
  await clickText(third, "Delete account", "#settings-panel-account");
  await typeInto(third, '#settings-panel-account input[placeholder="Password"]', bob.password);
  await clickText(third, "Permanently delete", "#settings-panel-account");
  await clickText(third, "Delete account");
  await third.waitFor(cardShown, "the card after deleting the account", 30000);
  await signInOnCard(third, bob.username, bob.password);
  await third.waitFor("return !!document.querySelector('.auth-gate__error');", "the refusal of the deleted account");
  await third.screenshot("account-card-deleted-account");
  await stop("third");
});

test("a host saved just before the window is closed goes out before the window does", async () => {
  const carol = { email: "carol@example.com", username: "carol", password: "Carol-pass-3" };
  const app = await start("fourth");
  await registerOnCard(app, carol);
  await app.click(".auth-gate__submit");
  await app.waitFor(openedApp, "the workspace after registering", 30000);
  await sleep(4500);
  const before = puts();
  await addHost(app, "late", "late-secret");
  // Closed with the window's own button, well inside the 3.5 s the push waits for.
  await app.click('.window-controls [aria-label="Close"]').catch(() => {});
  const deadline = Date.now() + 15000;
  let alive = true;
  while (alive && Date.now() < deadline) {
    alive = await app.title().then(() => true, () => false);
    if (alive) await sleep(100);
  }
  assert.equal(alive, false, "the window closed");
  await app.driver.stop();
  delete running.fourth;
  assert.equal(puts(), before + 1, `the push before the close: ${service.requests().join(", ")}`);

  const fifth = await start("fifth");
  await signInOnCard(fifth, carol.username, carol.password);
  await fifth.waitFor(openedApp, "the account on another device", 30000);
  assert.deepEqual(await hostsOf(fifth), ["late"]);
  await stop("fifth");
});

// The Size row of the terminal settings, as page script.
const sizeRow = "[...document.querySelectorAll('#settings-panel-terminal .settings-v2__range-row')].find((r) => r.querySelector('.settings-v2__range-label')?.textContent === 'Size')";
// The size as the tab shows it, "13px" and the like.
const terminalSizeShown = (app) => app.run(`return ${sizeRow}?.querySelector('.settings-v2__range-value')?.textContent ?? null;`);

async function openTerminalTab(app) {
  keys(app, "ctrl+comma");
  await clickText(app, "Terminal", ".settings-v2__tabbar", "[role=tab]");
  await app.waitFor("return !!document.querySelector('#settings-panel-terminal .settings-v2__range');", "the Terminal tab");
}

test("a terminal size set on one device is the other's in the first window it opens, without a reload", async () => {
  const first = await start("fourth");
  await first.waitFor(openedApp, "the workspace", 30000);
  await openTerminalTab(first);
  const before = puts();
  // Focused without a click, which would set a size of its own: one change, one push.
  await first.run(`${sizeRow}.querySelector('input').focus();`);
  keys(first, "End");
  await first.waitFor(`return ${sizeRow}?.querySelector('.settings-v2__range-value')?.textContent === '24px';`, "the largest size");
  await waitForPuts(before + 1, "the push of the terminal size");
  await stop("fourth");

  // The start pulls before the application's stores read their storage.
  const second = await start("fifth");
  await second.waitFor(openedApp, "the workspace on the other device", 30000);
  await openTerminalTab(second);
  assert.equal(await terminalSizeShown(second), "24px");
  // A reload would have given the store a second read.
  assert.equal(await second.run("return performance.getEntriesByType('navigation')[0]?.type ?? null;"), "navigate");
  await stop("fifth");
});

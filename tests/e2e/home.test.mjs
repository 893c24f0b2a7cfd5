// The home screen as a user meets it: a saved host's card opens a connected terminal; a layout
// saved as a workspace comes back from the new-tab picker and from its card on the home screen;
// the dock's Marketplace opens the marketplace page in a browser tab.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appForTests, xdotool } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";

let sshd;
before(async () => {
  sshd = await startSshd();
});
after(async () => {
  await sshd?.stop();
});
const env = appForTests({ windowManager: true });

function sshdConnections() {
  const out = execFileSync("ss", ["-tnH", "state", "established", `( dport = :${sshd.port} )`]).toString().trim();
  return out === "" ? 0 : out.split("\n").length;
}

async function waitForConnections(count) {
  const deadline = Date.now() + 15000;
  while (sshdConnections() !== count && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.equal(sshdConnections(), count);
}

// A right click with the real pointer on the element's centre.
async function rightClick(selector) {
  const rect = await env.app.run(`const r = document.querySelector(args[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, selector);
  const win = await env.app.windowRect();
  xdotool(env.display.display, "mousemove", String(Math.round(win.x + rect.x)), String(Math.round(win.y + rect.y)));
  xdotool(env.display.display, "click", "3");
}

async function clickMenuItem(label) {
  const index = await env.app.waitFor(
    `const items = [...(document.querySelector('.workspace-tab-context-menu')?.children ?? [])]; const i = items.findIndex((e) => e.textContent === ${JSON.stringify(label)}); return i >= 0 ? i + 1 : null;`,
    `the menu item ${label}`,
  );
  await env.app.click(`.workspace-tab-context-menu > :nth-child(${index})`);
}

// Replaces the field's text on the keyboard, through WebDriver.
async function typeInto(selector, text) {
  const element = Object.values(await env.app.command("POST", "/element", { using: "css selector", value: selector }))[0];
  await env.app.command("POST", `/element/${element}/clear`, {});
  await env.app.command("POST", `/element/${element}/value`, { text });
  await env.app.waitFor(`return document.querySelector(${JSON.stringify(selector)}).value === ${JSON.stringify(text)};`, `${selector} to hold what was typed`, 5000);
}

const activePaneId = () =>
  env.app.waitFor(
    `return [...document.querySelectorAll('[data-pane-host]')].find((e) => e.dataset.paneHost !== 'vantrel-home' && e.offsetParent !== null)?.dataset.paneHost ?? null;`,
    "a pane to show",
  );
const waitConnected = (paneId) =>
  env.app.waitFor(`return document.querySelector('[data-pane-host="${paneId}"] .pane-chrome__toolbar')?.dataset.connected === 'true';`, "the pane to connect", 20000);

async function closeAllTabs() {
  await rightClick(`.workspace-tabs__scroll [role="tab"]`);
  await clickMenuItem("Close all tabs");
  await env.app.waitFor(`return document.querySelectorAll('[role="tab"]').length === 0;`, "every tab to close");
  await waitForConnections(0);
}

test("a saved host has its card on the home screen, and the card opens a connected terminal", async () => {
  const host = { id: "fixture-host", name: "fixture", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", tags: ["e2e"] };
  await env.app.waitForBuiltInHost();
  assert.equal((await env.app.invoke("creds_set", { id: host.id, cred: { password: e2ePassword } })).ok, true);
  assert.equal((await env.app.invoke("hosts_save", { hosts: [host] })).ok, true);
  // Saved before the window starts: the next start reads it.
  await env.app.navigate(await env.app.url());
  await env.app.waitFor(`return !!document.querySelector('[aria-label="Connect to fixture"]');`, "the host's card");
  const cards = await env.app.run(`return [...document.querySelectorAll('.os-hosts-grid[aria-label="Hosts"] .os-host-icon__name')].map((e) => e.textContent);`);
  // A user's host at this machine's address (the fixture's) keeps the built-in local host beside it.
  assert.deepEqual(cards, ["Localhost", "fixture", "New Host"]);
  assert.match(await env.app.run(`return document.querySelector('.os-desktop__greeting').textContent;`), /\.|\?$/);
  assert.match(await env.app.run(`return document.querySelector('.os-desktop__clock-time').textContent;`), /^\d\d:\d\d$/);
  await env.app.screenshot("home-screen");

  await env.app.click('[aria-label="Connect to fixture"]');
  const paneId = await activePaneId();
  await waitConnected(paneId);
  await waitForConnections(1);
});

test("the tab saved as a workspace comes back from the picker and from its home card, connected", async () => {
  // The shell names the tab once its prompt is up; the dialog takes the name the tab has then.
  await env.app.waitFor(`return document.querySelector('.workspace-tab--active .workspace-tab__label')?.textContent.includes('@');`, "the shell's title on the tab", 15000);
  await rightClick(`.workspace-tab--active`);
  await clickMenuItem("Save this tab as workspace…");
  // The name starts as the tab's title; the user types a name of their own.
  const prefilled = await env.app.waitFor(`return document.querySelector('input[aria-label="Workspace name"]')?.value;`, "the save dialog with the tab's title");
  assert.equal(prefilled, await env.app.run(`return document.querySelector('.workspace-tab--active .workspace-tab__label').textContent;`));
  await typeInto('input[aria-label="Workspace name"]', "Ops");
  await env.app.click(`.saved-workspace-dialog .btn-primary`);
  await env.app.waitFor(`return !document.querySelector('.saved-workspace-dialog');`, "the dialog to close");
  await env.app.waitFor(`return [...document.querySelectorAll('.ui-toast')].some((e) => e.textContent.includes('Saved workspace "Ops".'));`, "the saved toast");
  const stored = await env.app.run(`return JSON.parse(localStorage.getItem('vantrel.savedWorkspaces.v1'));`);
  assert.equal(stored.length, 1);
  assert.equal(stored[0].name, "Ops");
  assert.deepEqual(stored[0].snapshot.tabPanes.map((p) => [p.hostId, p.kind]), [["fixture-host", "terminal"]]);

  await closeAllTabs();
  // With no tab left the home screen shows the workspace's card; New Tab opens the picker.
  await env.app.waitFor(`return !!document.querySelector('[aria-label="Open workspace Ops"]');`, "the workspace's card");
  await env.app.click(`.os-dock [aria-label="New tab"]`);
  await env.app.waitFor(`return !!document.querySelector('.new-tab-picker');`, "the new-tab picker");
  await env.app.screenshot("new-tab-picker");
  await env.app.click(`.new-tab-picker__item--workspace`);
  await env.app.waitFor(`return !document.querySelector('.new-tab-picker');`, "the picker to close");
  assert.match(await env.app.run(`return document.querySelector('.workspace-tabs__scroll').textContent;`), /Ops/);
  await waitConnected(await activePaneId());
  await waitForConnections(1);

  await closeAllTabs();
  await env.app.click('[aria-label="Open workspace Ops"]');
  await env.app.waitFor(`return [...document.querySelectorAll('.ui-toast')].some((e) => e.textContent.includes('Loaded "Ops".'));`, "the loaded toast");
  await waitConnected(await activePaneId());
  await waitForConnections(1);
});

test("the dock's Marketplace opens a browser tab titled Marketplace on the marketplace page", async () => {
  await closeAllTabs();
  await env.app.click(`.os-dock [aria-label="Open Marketplace"]`);
  // The page itself cannot load here (no network); the tab and its address are what the click makes.
  await env.app.waitFor(
    `return document.querySelector('.workspace-tab--active .workspace-tab__label')?.textContent === 'Marketplace';`,
    "an active tab titled Marketplace",
  );
  const address = await env.app.waitFor(`return document.querySelector('.browser-panel__address')?.value || null;`, "the browser pane's address bar");
  assert.match(address, /^https:\/\//);
  assert.deepEqual(
    await env.app.run(`return [...document.querySelectorAll('.workspace-tabs__scroll .workspace-tab__label')].map((t) => t.textContent);`),
    ["Marketplace"],
  );
  await env.app.screenshot("marketplace-tab");
});

// How a person shares and joins through the collaboration panel in two real windows, for the
// tests and the benchmark: keys through WebDriver as real key events, the screen of a terminal
// read from the rows its DOM renderer draws.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const ENTER = "\uE007";

// The rows of the last visible terminal under `root` as text.
export const screenOf = (root) => `
  const hosts = [...document.querySelectorAll(${JSON.stringify(root)})].filter((h) => h.offsetParent !== null);
  const host = hosts[hosts.length - 1];
  if (!host) return '';
  return [...host.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.replace(/\\u00a0/g, ' ').trimEnd()).join('\\n');`;
export const HOST_SCREEN = screenOf(".terminal-panel-host");
export const MIRROR_SCREEN = screenOf(".collab-mirror-terminal");

export const present = (selector) => `return !!document.querySelector(${JSON.stringify(selector)});`;
export const textOf = (selector) => `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null;`;

export async function typeInto(app, selector, text) {
  const element = await app.command("POST", "/element", { using: "css selector", value: selector });
  await app.command("POST", `/element/${Object.values(element)[0]}/value`, { text });
}

// Waits until the text that `script` answers satisfies `predicate`; answers it.
export async function waitForText(app, script, predicate, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let last = "";
  while (Date.now() < deadline) {
    last = (await app.run(script)) ?? "";
    if (predicate(last)) return last;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}; saw:\n${last}`);
}

// Opens the collaboration panel from the tab bar's button, unless it is open.
export async function openPanel(app) {
  if (!(await app.run(present(".collab-panel")))) await app.click(".workspace-tabs__collab");
  await app.waitFor(present(".collab-panel"), "the collaboration panel");
}

// The host shares its focused pane from the panel; answers the invite code.
export async function shareFocusedPane(host) {
  await openPanel(host);
  await host.waitFor(present(".collab-panel__section[aria-label='Share'] .collab-panel__primary"), "the share button");
  await host.click(".collab-panel__section[aria-label='Share'] .collab-panel__primary");
  return host.waitFor(`return document.querySelector('.collab-panel__invite-code .collab-panel__code-text')?.textContent || null;`, "the invite code");
}

// The guest types the code into its panel and joins; answers what the field showed.
export async function joinByCode(guest, typed) {
  await openPanel(guest);
  await typeInto(guest, ".collab-panel__code", typed);
  const shown = await guest.run("return document.querySelector('.collab-panel__code').value;");
  await guest.click(".collab-panel__row [aria-label='Join session']");
  await guest.waitFor(present("[data-collab-tab]"), "the guest's tab");
  return shown;
}

// The host lets the guest type, and the guest's panel shows it.
export async function allowTyping(host, guest, username) {
  const allow = `button[aria-label="Allow ${username} to type"]`;
  await host.waitFor(present(allow), "the guest in the participants");
  await host.click(allow);
  await guest.waitFor(present(".collab-panel__badge--typing"), "the guest's grant");
}

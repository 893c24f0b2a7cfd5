// The window's keys pressed on a real keyboard (xdotool): paste of what another program copied,
// and the close-tab key, which a text field keeps for itself.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appForTests } from "./harness.mjs";
import { windowInput } from "./window_input.mjs";
import { openLocalTerminal } from "./terminal_panes.mjs";

const env = appForTests({ windowManager: true });
const input = windowInput(env);

const activePane = `document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId ?? null`;
const screenLines = (paneId) =>
  `[...document.querySelectorAll('[data-pane-host=${JSON.stringify(paneId)}] .terminal-panel-host .xterm-rows > div')].map((row) => row.textContent.replace(/\\u00a0/g, ' ').trim())`;

async function localTerminal() {
  await openLocalTerminal(env.app);
  const paneId = await env.app.waitFor(`const id = ${activePane}; return id !== 'vantrel-home' ? id : null;`, "the local tab");
  await env.app.waitFor(`return !!document.querySelector('[data-pane-host="${paneId}"] .terminal-panel-host .xterm-screen');`, "the terminal");
  return paneId;
}

// Puts the keyboard into the pane's terminal.
async function focusTerminal(paneId) {
  await env.app.click(`[data-pane-host="${paneId}"] .terminal-panel-host .xterm-screen`);
  await env.app.waitFor(`return document.activeElement?.closest('[data-pane-host]')?.dataset.paneHost === ${JSON.stringify(paneId)};`, "the terminal to take the keys", 5000);
  input.activateWindow();
}

test("Ctrl+Shift+V in the terminal pastes what another program copied", async () => {
  const paneId = await localTerminal();
  await input.copyElsewhere("from-another-program");
  await focusTerminal(paneId);
  input.typeText("echo pasted:");
  input.keys("ctrl+shift+v");
  await env.app.waitFor(`return ${screenLines(paneId)}.some((line) => line.endsWith('echo pasted:from-another-program'));`, "the pasted text on the command line", 10000);
  input.keys("Return");
  await env.app.waitFor(`return ${screenLines(paneId)}.includes('pasted:from-another-program');`, "the shell's answer", 10000);
});

// Text fields of the window that hold the keyboard while the terminal's tab is the focused one.
const fields = [
  {
    what: "the pane's title field",
    field: '[aria-label="Session name"]',
    open: async (paneId) => {
      const press = async () => {
        await env.app.click(`[data-pane-host="${paneId}"] .pane-chrome__title`);
        input.activateWindow();
        input.keys("Return");
      };
      await press();
      // A Return sent while the window was still taking the keyboard is lost; the field then
      // never opened, so a second press is safe.
      await env.app.waitFor(`return !!document.querySelector('[aria-label="Session name"]');`, "the title field", 3000).catch(press);
    },
  },
  {
    what: "the tab's name field",
    field: '[aria-label="Tab name"]',
    open: async (paneId) => {
      const at = await input.screenPoint(`[data-pane-id="${paneId}"] .workspace-tab`);
      input.activateWindow();
      input.clickAt(at, 3);
      await env.app.waitFor(`return !!document.querySelector('.workspace-tab-context-menu');`, "the tab menu");
      await env.app.click(".workspace-tab-context-menu__item");
    },
  },
];

test("Ctrl+Shift+W typed in a text field closes nothing; from the terminal it closes the tab", async () => {
  const paneId = await localTerminal();
  for (const { what, field, open } of fields) {
    await open(paneId);
    await env.app.waitFor(`return document.activeElement?.matches(${JSON.stringify(field)});`, `${what} to take the keys`, 5000);
    input.keys("ctrl+a", "BackSpace");
    input.typeText("a");
    input.keys("ctrl+shift+w");
    // A key typed after it shows that the close key has been handled by then.
    input.typeText("b");
    await env.app.waitFor(`return document.activeElement?.value === 'ab';`, `${what} to hold both keys`, 5000);
    assert.ok(await env.app.run(`return !!document.querySelector('[data-pane-id="${paneId}"]');`), `${what}: the tab is still open`);
    input.keys("Escape");
    await env.app.waitFor(`return !document.querySelector(${JSON.stringify(field)});`, `${what} to close`, 5000);
  }
  await focusTerminal(paneId);
  input.keys("ctrl+shift+w");
  await env.app.waitFor(`return !document.querySelector('[data-pane-id="${paneId}"]');`, "the terminal's tab to close", 5000);
});

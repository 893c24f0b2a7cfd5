// How a person reaches the editor in the window: the fixture host added in the host editor,
// a remote file opened from the file browser, the keyboard put into the editor.
import { e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTab } from "./terminal_panes.mjs";

// Page code for the text of the pane's first editor view, one line per view line.
export const editorText = (paneId) =>
  `[...(document.querySelector('[data-pane-host="${paneId}"] .editor-panel__monaco .view-lines')?.children ?? [])].map((line) => line.textContent.replace(/\\u00a0/g, ' ')).join('\\n')`;

// Adds the fixture sshd as the host "fixture" in the host editor.
export async function addFixtureHost(app, input, sshd) {
  await app.waitFor(`return !!document.querySelector('.os-host-icon__card--add');`, "the home screen");
  await app.click(".os-host-icon__card--add");
  await app.waitFor(`return !!document.querySelector('[role="dialog"]');`, "the host editor");
  await input.typeInto('input[placeholder="IP or Hostname"]', "127.0.0.1");
  await input.typeInto('input[placeholder="22"]', String(sshd.port));
  await input.typeInto('input[placeholder="Label (display name)"]', "fixture");
  await input.typeInto('input[placeholder="Username"]', e2eUser);
  await input.typeInto('input[placeholder="Password"]', e2ePassword);
  await app.click(".host-modal__footer .btn-primary");
  await app.waitFor(`return !document.querySelector('[role="dialog"]');`, "the host editor to close");
}

// Puts the keyboard into the pane's first editor view: a click on a drawn line (the lines' own
// box is as tall as the whole file, its middle far below the window), until the window has the
// keyboard and the editor the focus. Monaco redraws its lines, so a click may hit a line element
// that just went away; it is clicked again then.
export async function focusEditor(app, input, paneId) {
  const line = `[data-pane-host="${paneId}"] .editor-panel__monaco .view-line`;
  const focused = `return document.hasFocus() && !!document.activeElement?.closest('[data-pane-host="${paneId}"] .editor-panel');`;
  await app.waitFor(`return !!document.querySelector('${line}');`, "the editor's drawn lines");
  for (let attempt = 1; ; attempt++) {
    try {
      input.activateWindow();
      await app.click(line);
      await app.waitFor(focused, "the editor to take the keys", 3000);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

const activeTabPane = `document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId ?? null`;
const browsers = new WeakMap();

// The file browser on the fixture host: its tab from Home, switched from terminal to SFTP.
async function fileBrowser(app) {
  if (browsers.has(app)) return browsers.get(app);
  await openHostTab(app, "fixture");
  const paneId = await app.waitFor(`const id = ${activeTabPane}; return id !== 'vantrel-home' ? id : null;`, "the host's tab");
  await app.waitFor(`return document.querySelector('[data-pane-host="${paneId}"] .pane-chrome__toolbar')?.dataset.connected === 'true';`, "the host's pane to connect", 20000);
  await app.click(`[data-pane-host="${paneId}"] .pane-chrome__seg:nth-child(2)`);
  await app.waitFor(`return !!document.querySelector('[data-pane-host="${paneId}"] .sftp-panel__path');`, "the file browser", 20000);
  browsers.set(app, paneId);
  return paneId;
}

// Shows the file's folder in the file browser; resolves with the selector of the file's row.
export async function showInFileBrowser(app, input, path) {
  const browser = await fileBrowser(app);
  await app.click(`[data-pane-id="${browser}"] .workspace-tab`);
  const folder = path.slice(0, path.lastIndexOf("/")) || "/";
  const field = `[data-pane-host="${browser}"] .sftp-panel__path`;
  const row = `[data-pane-host="${browser}"] .sftp-row[data-path="${path}"] .sftp-row__main`;
  if (!(await app.run(`return !!document.querySelector(${JSON.stringify(row)});`))) {
    await input.typeInto(field, folder);
    input.keys("Return");
  }
  await app.waitFor(`return !!document.querySelector(${JSON.stringify(row)});`, `${path} in the file browser`, 20000);
  return row;
}

// Clicks a shown file's row; resolves with the id of the editor pane that opens it.
export async function openShownFile(app, row) {
  const browser = browsers.get(app);
  await app.click(row);
  return app.waitFor(
    `const id = ${activeTabPane}; return id && id !== '${browser}' && document.querySelector('[data-pane-host="' + id + '"] .editor-panel__monaco') ? id : null;`,
    "the editor pane",
    20000,
  );
}

export async function openRemoteFile(app, input, path) {
  return openShownFile(app, await showInFileBrowser(app, input, path));
}

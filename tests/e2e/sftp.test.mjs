// The file browser in the real window against the fixture sshd, used as a person would: a
// terminal pane switches to it on the same connection, folders open, files are created,
// renamed, moved and deleted through the dialogs, downloaded into Downloads and uploaded by a
// real desktop drop from another X client.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests, buildDragSource, builtInLocalHost, dragEnded, startDragSource, xdotool } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTabAtPrompt } from "./terminal_panes.mjs";
import { windowInput } from "./window_input.mjs";

const ENTER = "\uE007";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("file browser", () => {
  let sshd;
  let app;
  let work;
  let dragSource;
  let remoteRoot;
  const big = randomBytes(48 * 1024 * 1024);

  // The remote tree, made as the fixture user's own files.
  function seedRemote() {
    remoteRoot = `${sshd.home}/sftp-e2e-${Date.now()}`;
    mkdirSync(join(remoteRoot, "docs", "deep"), { recursive: true });
    mkdirSync(join(remoteRoot, "archive"), { recursive: true });
    writeFileSync(join(remoteRoot, "docs", "readme.txt"), "read me\n");
    writeFileSync(join(remoteRoot, "docs", "deep", "inner.md"), "# inner\n");
    writeFileSync(join(remoteRoot, "notes & <draft>.txt"), "notes\n");
    writeFileSync(join(remoteRoot, "big.bin"), big);
    execFileSync("chown", ["-R", `${e2eUser}:${e2eUser}`, remoteRoot]);
  }

  before(async () => {
    sshd = await startSshd();
    seedRemote();
    work = mkdtempSync(join(tmpdir(), "vantrel-e2e-drop-"));
  });

  const env = appForTests({
    prepare: (profile) =>
      profile.writeHosts([builtInLocalHost, { id: "e2e-host", name: "fixture", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" }]),
  });

  before(async () => {
    app = env.app;
    await app.invoke("creds_set", { id: "e2e-host", cred: { password: e2ePassword } });
  });

  after(async () => {
    await sshd?.stop();
    if (remoteRoot) rmSync(remoteRoot, { recursive: true, force: true });
    if (work) rmSync(work, { recursive: true, force: true });
  });

  const row = (path) => `.sftp-row[data-path=${JSON.stringify(path)}]`;
  const rowNames = () => app.run("return [...document.querySelectorAll('.sftp-panel .sftp-row__name')].map((n) => n.textContent);");
  const waitForRow = (path, what = path) => app.waitFor(`return !!document.querySelector(${JSON.stringify(row(path))});`, `the row of ${what}`);
  const waitForNoRow = (path) => app.waitFor(`return !document.querySelector(${JSON.stringify(row(path))});`, `the row of ${path} to go`);

  async function element(selector) {
    const found = await app.command("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }

  async function type(selector, text) {
    const id = await element(selector);
    await app.command("POST", `/element/${id}/clear`, {});
    await app.command("POST", `/element/${id}/value`, { text });
  }

  // Where the element's middle is on the X screen (the window has no frame).
  async function screenPoint(selector, share = 0.5) {
    const rect = await app.windowRect();
    const box = await app.run(`const r = document.querySelector(args[0]).getBoundingClientRect();
      return { x: Math.round(r.left + r.width * args[1]), y: Math.round(r.top + r.height / 2) };`, selector, share);
    return { x: rect.x + box.x, y: rect.y + box.y };
  }

  // A real right click with the X pointer.
  async function rightClick(selector) {
    const { x, y } = await screenPoint(selector, 0.3);
    xdotool(env.display.display, "mousemove", String(x), String(y));
    xdotool(env.display.display, "click", "3");
  }

  // Clicks land where an element is drawn: a dialog that is still scaling in moves its buttons
  // between WebDriver's hit test and its click.
  const settled = () => app.waitFor(
    "return !document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);",
    "the page's animations to end",
  );

  async function menuItem(label) {
    const index = await app.waitFor(
      `const items = [...document.querySelectorAll('.sftp-menu [role=menuitem]')];
       const i = items.findIndex((b) => b.textContent === ${JSON.stringify(label)});
       return i >= 0 ? i + 1 : null;`,
      `the menu item ${label}`,
    );
    await app.click(`.sftp-menu [role=menuitem]:nth-of-type(${index})`);
  }

  async function submitDialog(title) {
    await settled();
    await app.click(`.sftp-dialog[aria-label=${JSON.stringify(title)}] button[type=submit]`);
    await app.waitFor(`return !document.querySelector('.sftp-dialog');`, `the ${title} dialog to close`);
  }

  test("a connected terminal pane switches to the file browser on its own connection and opens folders", async () => {
    await openHostTabAtPrompt(app, "fixture");
    const logins = sshd.connections();
    assert.equal(logins, 1, "the terminal's login");
    await app.click(".pane-chrome__segment button:nth-child(2)");
    await app.waitFor("return !!document.querySelector('.sftp-panel .sftp-panel__path');", "the file browser");
    assert.equal(sshd.connections(), logins, "no second login");
    // As a person would, the path is typed once the start folder is shown.
    await app.waitFor("return !!document.querySelector('.sftp-panel .sftp-row') && !document.querySelector('.sftp-panel .sftp-panel__state');", "the start folder's listing");

    await type(".sftp-panel__path", `${remoteRoot}${ENTER}`);
    await waitForRow(`${remoteRoot}/docs`);
    assert.deepEqual(await rowNames(), ["archive", "docs", "big.bin", "notes & <draft>.txt"]);
    assert.equal(await app.run("return document.querySelector('.sftp-panel__counts').textContent;"), "2 folders2 files");

    // A folder row opens the folder; Back goes up again.
    await app.click(`${row(`${remoteRoot}/docs`)} .sftp-row__main`);
    await waitForRow(`${remoteRoot}/docs/readme.txt`);
    assert.equal(await app.run("return document.querySelector('.sftp-panel__crumb[aria-current=page]').textContent;"), "docs");
    await app.click(".sftp-tool[aria-label=Back]");
    await waitForRow(`${remoteRoot}/docs`);

    // The chevron expands in place, one level deeper.
    await app.click(`${row(`${remoteRoot}/docs`)} .sftp-row__chevron`);
    await waitForRow(`${remoteRoot}/docs/deep`);
    await app.click(`${row(`${remoteRoot}/docs/deep`)} .sftp-row__chevron`);
    await waitForRow(`${remoteRoot}/docs/deep/inner.md`);
    assert.equal(await app.run(`return document.querySelector(${JSON.stringify(row(`${remoteRoot}/docs/deep/inner.md`))}).style.paddingLeft;`), "50px");
  });

  test("files are created, renamed, moved and deleted through the dialogs", async () => {
    await app.click(".sftp-tool[aria-label='New folder']");
    await app.waitFor("return !!document.querySelector('.sftp-dialog');", "the Create dialog");
    await settled();
    await app.click(".sftp-dialog__tab:nth-child(2)");
    await type(".sftp-dialog input[aria-label='File name']", "created.txt");
    await submitDialog("Create");
    await waitForRow(`${remoteRoot}/created.txt`);
    assert.ok(existsSync(join(remoteRoot, "created.txt")));

    await rightClick(`${row(`${remoteRoot}/created.txt`)} .sftp-row__main`);
    await menuItem("Rename");
    await type(".sftp-dialog input[aria-label='New name']", "renamed.txt");
    await submitDialog("Rename");
    await waitForRow(`${remoteRoot}/renamed.txt`);
    assert.ok(!existsSync(join(remoteRoot, "created.txt")) && existsSync(join(remoteRoot, "renamed.txt")));

    await rightClick(`${row(`${remoteRoot}/renamed.txt`)} .sftp-row__main`);
    await menuItem("Move");
    await type(".sftp-dialog input[aria-label='Destination path']", `${remoteRoot}/archive/renamed.txt`);
    await submitDialog("Move");
    await waitForNoRow(`${remoteRoot}/renamed.txt`);
    assert.ok(existsSync(join(remoteRoot, "archive", "renamed.txt")));

    await app.click(`${row(`${remoteRoot}/archive`)} .sftp-row__chevron`);
    await waitForRow(`${remoteRoot}/archive/renamed.txt`);
    await rightClick(`${row(`${remoteRoot}/archive/renamed.txt`)} .sftp-row__main`);
    await menuItem("Delete");
    await submitDialog("Delete");
    await waitForNoRow(`${remoteRoot}/archive/renamed.txt`);
    assert.ok(!existsSync(join(remoteRoot, "archive", "renamed.txt")));
  });

  test("a download lands in the Downloads folder with its bytes, with a progress row while it runs", async () => {
    // Every transfer row that shows up is noted, however short its life.
    await app.run(`window.__transferRowsSeen = 0;
      new MutationObserver(() => { if (document.querySelector('.sftp-transfer')) window.__transferRowsSeen += 1; })
        .observe(document.body, { childList: true, subtree: true });`);
    await rightClick(`${row(`${remoteRoot}/big.bin`)} .sftp-row__main`);
    await menuItem("Download");
    const target = join(env.profile.home, "Downloads", "big.bin");
    const deadline = Date.now() + 60000;
    while (!(existsSync(target) && readFileSync(target).length === big.length) && Date.now() < deadline) await sleep(100);
    assert.ok(readFileSync(target).equals(big), "the downloaded bytes");
    await app.waitFor("return !document.querySelector('.sftp-transfer');", "the progress row to go");
    assert.ok(await app.run("return window.__transferRowsSeen;") > 0, "a progress row appeared");
  });

  test("files dropped from the desktop onto a folder row are uploaded into that folder", async () => {
    const first = join(work, "dropped one.txt");
    const second = join(work, "second.bin");
    writeFileSync(first, "from the desktop\n");
    writeFileSync(second, randomBytes(256 * 1024));

    const source = await startDragSource(env.display.display, dragSource, 1500, 40, [first, second]);
    try {
      const target = await screenPoint(`${row(`${remoteRoot}/docs`)} .sftp-row__main`, 0.3);
      xdotool(env.display.display, "mousemove", "1600", "140");
      xdotool(env.display.display, "mousedown", "1");
      // The pointer travels as a hand does, so that both sides see the drag's motion.
      for (let step = 1; step <= 24; step += 1) {
        const x = Math.round(1600 + ((target.x - 1600) * step) / 24);
        const y = Math.round(140 + ((target.y - 140) * step) / 24);
        xdotool(env.display.display, "mousemove", String(x), String(y));
        await sleep(40);
      }
      await app.waitFor("return !!document.querySelector('.sftp-panel__drop-banner');", "the drop banner");
      assert.equal(await app.run("return document.querySelector('.sftp-row.is-drop-target')?.dataset.path;"), `${remoteRoot}/docs`);
      const ended = dragEnded(source);
      xdotool(env.display.display, "mouseup", "1");
      await ended;
    } finally {
      source.kill("SIGTERM");
    }
    const deadline = Date.now() + 30000;
    const uploaded = [join(remoteRoot, "docs", "dropped one.txt"), join(remoteRoot, "docs", "second.bin")];
    while (!uploaded.every((p) => existsSync(p) && readFileSync(p).length > 0) && Date.now() < deadline) await sleep(100);
    assert.ok(existsSync(uploaded[0]), `uploaded; the panel shows: ${await app.run("return document.querySelector('.sftp-panel__list').textContent;")}`);
    assert.equal(readFileSync(uploaded[0], "utf8"), "from the desktop\n");
    assert.ok(readFileSync(uploaded[1]).equals(readFileSync(second)));
    await waitForRow(`${remoteRoot}/docs/dropped one.txt`);
    // The row took the drop for itself; the window's plugin overlay goes with it all the same.
    await app.waitFor("return !document.querySelector('.plugin-drop-overlay__badge');", "the plugin drop overlay to go");
    await app.screenshot("sftp-panel");
    await app.click(`${row(`${remoteRoot}/docs/readme.txt`)} .sftp-row__name`);
    // A file's name opens it in an editor pane of its own session (it shows "Connecting…" until then).
    await app.waitFor("return [...document.querySelectorAll('.editor-panel__monaco .view-lines')].some((v) => v.textContent.replace(/\\u00a0/g, ' ').includes('read me'));", "the file in the editor", 30000);
  });

  test("a path typed with a trailing slash is listed without it; one typed and not submitted outlives a reconnect", async () => {
    const field = ".sftp-panel .sftp-panel__path";
    const browser = await app.run(`return document.querySelector('.sftp-panel').closest('[data-pane-host]').dataset.paneHost;`);
    const input = windowInput(env);
    const clickOnScreen = async (selector) => input.clickAt(await input.screenPoint(selector));
    const modeButton = (label) => `[...document.querySelectorAll('[data-pane-host="${browser}"] .pane-chrome__seg')].find((b) => b.textContent === '${label}')`;
    const clickMode = async (label) => {
      await app.run(`${modeButton(label)}.dataset.e2eMode = ${JSON.stringify(label)}; return true;`);
      await clickOnScreen(`[data-e2e-mode="${label}"]`);
      await app.waitFor(`return ${modeButton(label)}.getAttribute('aria-pressed') === 'true';`, `the pane in ${label} mode`, 30000);
    };
    await app.click(`[data-pane-id="${browser}"] .workspace-tab`);
    await app.waitFor(`return !!document.querySelector(${JSON.stringify(field)})?.offsetParent;`, "the file browser in view");
    // Typed on the keyboard, as a person does: a click into the field, select all, the path.
    const typeOnKeys = async (text) => {
      const at = await screenPoint(field, 0.5);
      xdotool(env.display.display, "mousemove", String(at.x), String(at.y));
      xdotool(env.display.display, "click", "1");
      await app.waitFor(`return document.activeElement === document.querySelector(${JSON.stringify(field)});`, "the path field to take the keys", 5000);
      // A key whose release comes late under load is repeated by the display: typed again then.
      for (let attempt = 1; ; attempt += 1) {
        xdotool(env.display.display, "key", "ctrl+a", "BackSpace");
        xdotool(env.display.display, "type", "--delay", "30", text);
        const outcome = await app.waitFor(`const value = document.querySelector(${JSON.stringify(field)}).value;
          return value === ${JSON.stringify(text)} ? 'typed' : ${JSON.stringify(text)}.startsWith(value) ? null : value;`, "the typed path");
        if (outcome === "typed") return;
        if (attempt === 3) throw new Error(`the path field holds ${JSON.stringify(outcome)}`);
      }
    };

    await typeOnKeys(`${remoteRoot}/docs/`);
    xdotool(env.display.display, "key", "Return");
    await waitForRow(`${remoteRoot}/docs/readme.txt`);
    assert.equal(await app.run(`return document.querySelector(${JSON.stringify(field)}).value;`), `${remoteRoot}/docs`);
    assert.equal(await app.run("return document.querySelector('.sftp-panel__crumb[aria-current=page]').textContent;"), "docs");
    assert.deepEqual(await app.run("return [...document.querySelectorAll('.sftp-panel .sftp-row')].map((r) => r.dataset.path).filter((p) => p.includes('//'));"), []);

    const typed = `${remoteRoot}/arch`;
    await typeOnKeys(typed);
    const panel = await app.run("return document.querySelector('.sftp-panel').dataset.mark = 'before';");
    assert.equal(panel, "before");
    assert.ok(sshd.dropConnections() > 0, "the connections were dropped");
    // The person brings the pane back through its mode switch: to the terminal and again to the
    // file browser, which reconnects and shows a new panel on the new connection.
    await clickMode("Terminal");
    await clickMode("SFTP");
    await app.waitFor("const p = document.querySelector('.sftp-panel'); return !!p && p.dataset.mark !== 'before' && !!p.querySelector('.sftp-row');", "the file browser after the reconnect", 30000);
    assert.equal(await app.run(`return document.querySelector(${JSON.stringify(field)}).value;`), typed);
    await app.screenshot("sftp-typed-path-after-reconnect");
  });

  before(() => {
    dragSource = buildDragSource(work);
  });
});

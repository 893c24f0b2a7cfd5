// Two real windows share a session through the collaboration panel, as two people would: the
// host shares a terminal on the fixture sshd, the guest joins by the code it types, watches,
// types once allowed, chats, and is told when the host ends the session.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { appForTests, builtInLocalHost } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";
import { openHostTab } from "./terminal_panes.mjs";
import { allowTyping, ENTER, HOST_SCREEN, joinByCode, MIRROR_SCREEN, openPanel, present, shareFocusedPane, textOf, typeInto, waitForText } from "./collab_windows.mjs";

const chatLines = `return [...document.querySelectorAll('.collab-chat__message .collab-chat__text')].map((m) => m.textContent);`;

describe("collaboration panel and guest view", () => {
  let sshd;
  let host;
  let guest;
  const env = appForTests({ start: false });

  before(async () => {
    sshd = await startSshd();
    const profile = env.newProfile();
    profile.writeHosts([builtInLocalHost, { id: "e2e-host", name: "fixture", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" }]);
    host = await env.launch({ profile });
    await host.invoke("creds_set", { id: "e2e-host", cred: { password: e2ePassword } });
    guest = await env.launch();
    // What the guest's window sends over its collaboration socket, to read back.
    await guest.run(`window.__sent = [];
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (text) { window.__sent.push(String(text)); return send.call(this, text); };
      return true;`);
  });

  after(async () => {
    await sshd?.stop();
  });

  const guestInputs = () => guest.run("return window.__sent.map((t) => JSON.parse(t)).filter((f) => f.type === 'input').map((f) => f.payload);");

  test("a shared terminal is watched, typed into while allowed, chatted over and ended", async () => {
    await openHostTab(host, "fixture");
    const hostScreen = await waitForText(host, HOST_SCREEN, (s) => /[$#] ?$/m.test(s), "the host's prompt");
    const prompt = hostScreen.split("\n").filter((line) => /[$#] ?$/.test(line)).pop().trim();

    await openPanel(host);
    assert.ok((await host.run(textOf(".collab-panel__preview"))).includes(`ssh · ${e2eUser}@127.0.0.1`), "the preview of what goes out");
    await host.screenshot("collab-panel-share");
    const code = await shareFocusedPane(host);
    assert.match(code, /^[A-Z2-9]{6}$/);

    assert.equal(await joinByCode(guest, `${code.toLowerCase()}x`), code);
    assert.equal(await guest.waitFor(textOf("[data-collab-tab]"), "the guest's tab"), `${host.account.username}'s terminal`);
    await waitForText(guest, MIRROR_SCREEN, (s) => s.includes(prompt), "the host's prompt in the mirror");

    await allowTyping(host, guest, guest.account.username);

    // The host's program asks the terminal for its attributes: the guest's mirror answers for
    // itself, and that answer must not travel. (The shell reads the host's own answer away.)
    await typeInto(host, ".terminal-panel-host .xterm-helper-textarea", `printf '\\e[c'; read -rs -d c -t 5; echo da-$((6*7))${ENTER}`);
    await waitForText(guest, MIRROR_SCREEN, (s) => s.includes("da-42"), "the query's marker in the mirror");
    await typeInto(guest, ".collab-mirror-terminal .xterm-helper-textarea", `echo hi-from-$((40+2))${ENTER}`);
    await waitForText(host, HOST_SCREEN, (s) => s.includes("hi-from-42"), "the guest's echo on the host");
    const typed = (await guestInputs()).join("");
    assert.ok(typed.includes("echo hi-from-"), typed);
    assert.ok(!typed.includes("\u001b["), `the guest sent a terminal reply: ${JSON.stringify(typed)}`);
    await guest.screenshot("collab-guest-view");

    await host.click(`button[aria-label="Revoke typing for ${guest.account.username}"]`);
    await guest.waitFor(`return !document.querySelector('.collab-panel__badge--typing');`, "the revocation at the guest");
    const sentBefore = (await guestInputs()).length;
    await typeInto(guest, ".collab-mirror-terminal .xterm-helper-textarea", `echo revoked-$((1+1))${ENTER}`);
    await typeInto(host, ".terminal-panel-host .xterm-helper-textarea", `echo after-$((2+2))${ENTER}`);
    const after = await waitForText(host, HOST_SCREEN, (s) => s.includes("after-4"), "the host's own line");
    assert.ok(!after.includes("revoked-2"), after);
    assert.equal((await guestInputs()).length, sentBefore);

    await typeInto(guest, ".collab-chat__field", `hello from the guest${ENTER}`);
    await host.waitFor(`return document.querySelector('.collab-chat__log').textContent.includes('hello from the guest');`, "the guest's line at the host");
    await typeInto(host, ".collab-chat__field", `hello from the host${ENTER}`);
    for (const app of [host, guest]) {
      await app.waitFor(`const lines = (() => { ${chatLines} })(); return lines.length === 2 ? lines : null;`, "both lines");
      assert.deepEqual(await app.run(chatLines), ["hello from the guest", "hello from the host"]);
    }
    await host.screenshot("collab-panel-session");

    await host.click(".collab-panel__leave");
    assert.equal(await guest.waitFor(textOf(".collab-panel__error span"), "the end at the guest"), "The session has ended");
    assert.equal(await guest.run(present("[data-collab-tab]")), false);
    assert.equal(await guest.run(present(".collab-guest")), false);
  });

  test("the share stays on the terminal while the host looks elsewhere, and a switch waits for the host's yes", async () => {
    const marker = `collab-marker-${sshd.port}.txt`;
    writeFileSync(join(sshd.home, marker), "shared\n");
    const code = await shareFocusedPane(host);
    await joinByCode(guest, code);
    await allowTyping(host, guest, guest.account.username);
    const hostTab = await host.run(`return document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]')?.dataset.paneId ?? null;`);

    // The host goes to its Home tab: nothing there can be shared, so the guest keeps the terminal.
    await host.click('[data-pane-id="vantrel-home"] .workspace-tab');
    await typeInto(host, ".collab-chat__field", `looking at home${ENTER}`);
    await guest.waitFor(`return document.querySelector('.collab-chat__log').textContent.includes('looking at home');`, "the host's line");
    assert.equal(await guest.run(present(".collab-mirror-terminal")), true);
    assert.equal(await guest.run(textOf("[data-collab-tab]")), `${host.account.username}'s terminal`);
    await host.click(`[data-pane-id="${hostTab}"] .workspace-tab`);

    // Asked for SFTP, the host says no first, then yes.
    const ask = (mode) => guest.click(`.collab-guest .pane-chrome__segment button:nth-child(${mode === "sftp" ? 2 : 1})`);
    await ask("sftp");
    await host.waitFor(present(".collab-panel [aria-label='Switch request']"), "the question at the host");
    await host.click(".collab-panel [aria-label='Switch request'] .collab-panel__secondary");
    assert.equal(await guest.waitFor(textOf(".collab-guest__notice"), "the refusal"), "The host declined the switch");
    assert.equal(await guest.run(present(".collab-mirror-terminal")), true);

    await ask("sftp");
    await host.waitFor(present(".collab-panel [aria-label='Switch request']"), "the second question");
    await host.click(".collab-panel [aria-label='Switch request'] .collab-panel__primary");
    await host.waitFor(`return document.querySelector('.workspace-tab--active')?.closest('[data-pane-id]') && !!document.querySelector('.sftp-panel');`, "the host's pane as a file browser");
    await guest.waitFor(
      `const names = [...document.querySelectorAll('.collab-guest .sftp-panel [role="treeitem"]')].map((row) => row.textContent);
       return names.some((name) => name.includes(${JSON.stringify(marker)})) ? names : null;`,
      "the shared folder in the guest's file browser",
    ).catch(async (error) => { throw new Error(`${error.message}\n${await guest.run(textOf(".collab-guest"))}`); });
    assert.equal(await guest.run(textOf("[data-collab-tab]")), `${host.account.username}'s sftp`);
    await guest.screenshot("collab-guest-sftp");
    await host.click(".collab-panel__leave");
    await guest.waitFor(textOf(".collab-panel__error span"), "the end at the guest");
  });
});

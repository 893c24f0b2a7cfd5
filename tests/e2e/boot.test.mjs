// The UI boots in the real window and reaches the backend through window.api.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startDisplay, makeProfile, launchApp, xdotool } from "./harness.mjs";

let display, profile, app;
before(async () => {
  display = await startDisplay({ windowManager: true });
  profile = makeProfile();
  app = await launchApp({ display: display.display, profile });
});
after(async () => {
  await app?.quit();
  profile?.remove();
  await display?.stop();
});

test("boots to the root layout with the Linux platform marks", async () => {
  await app.waitFor("return !!document.querySelector('#root .app')", "the root layout");
  const marks = await app.run("return [...document.documentElement.classList]");
  assert.ok(marks.includes("platform-linux"), marks.join(" "));
  assert.equal(await app.run("return window.api._ping()"), "vantrel-gtkwebview v1.1.2");
  await app.screenshot("booted-window");
});

test("the window buttons maximise and restore the window", async () => {
  const id = xdotool(display.display, "search", "--sync", "--onlyvisible", "--class", "vantrel").split("\n")[0];
  const before = await app.windowRect();
  await app.invoke("plugin:window|toggle_maximize", {});
  await app.waitFor("return window.__VANTREL_IPC__.invoke('plugin:window|is_maximized', {})", "maximised");
  await app.invoke("plugin:window|toggle_maximize", {});
  await app.waitFor("return window.__VANTREL_IPC__.invoke('plugin:window|is_maximized', {}).then((m) => !m)", "restored");
  const after = await app.windowRect();
  assert.equal(after.width, before.width);
  assert.ok(id);
});

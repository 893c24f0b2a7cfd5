// The UI boots in the real window and reaches the backend through window.api.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startDisplay, makeProfile, launchApp } from "./harness.mjs";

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

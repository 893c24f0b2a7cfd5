// The UI boots in the real window and reaches the backend through window.api.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appForTests } from "./harness.mjs";

const env = appForTests({ windowManager: true });

test("boots to the root layout with the Linux platform marks", async () => {
  await env.app.waitFor("return !!document.querySelector('#root .app')", "the root layout");
  const marks = await env.app.run("return [...document.documentElement.classList]");
  assert.ok(marks.includes("platform-linux"), marks.join(" "));
  assert.equal(await env.app.run("return window.api._ping()"), "vantrel-gtkwebview v1.1.2");
  await env.app.screenshot("booted-window");
});

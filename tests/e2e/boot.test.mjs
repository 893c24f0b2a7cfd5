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

test("a render error shows the error screen instead of the UI", async () => {
  // A state update whose updater throws fails the next render of that component, as a real bug would.
  const thrown = await env.app.run(`
    const node = document.querySelector('#root .app');
    const key = Object.keys(node).find((k) => k.startsWith('__reactFiber$'));
    for (let fiber = node[key]; fiber; fiber = fiber.return) {
      for (let hook = fiber.memoizedState; hook && typeof hook === 'object' && 'next' in hook; hook = hook.next) {
        if (typeof hook.queue?.dispatch === 'function') {
          hook.queue.dispatch(() => { throw new Error('render failed on purpose'); });
          return true;
        }
      }
    }
    return false;`);
  assert.equal(thrown, true);
  await env.app.waitFor("return document.querySelector('.empty-workspace__title')?.textContent === 'Something broke'", "the error screen");
  assert.equal(await env.app.run("return document.querySelector('.empty-workspace__hint').textContent"), "render failed on purpose");
  assert.equal(await env.app.run("return !!document.querySelector('#root .app')"), false);
  assert.equal(await env.app.run("return document.querySelector('.empty-workspace__actions button').textContent"), "Copy Error");
});

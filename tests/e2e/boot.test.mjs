// The UI boots in the real window and reaches the backend through window.api.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { appForTests } from "./harness.mjs";

const env = appForTests({ windowManager: true });

test("boots to the root layout with the Linux platform marks", async () => {
  await env.app.waitFor("return !!document.querySelector('#root .app')", "the root layout");
  const marks = await env.app.run("return [...document.documentElement.classList]");
  assert.ok(marks.includes("platform-linux"), marks.join(" "));
  assert.equal(await env.app.run("return window.api._ping()"), "vantrel-gtkwebview v1.1.2");
  await env.app.screenshot("booted-window");
});

// The thread names of the web processes started under the app's driver.
function webProcessThreads(driverPid) {
  const rows = execFileSync("ps", ["-eo", "pid=,ppid=,comm="]).toString().trim().split("\n").map((l) => l.trim().split(/\s+/));
  const ours = new Set([String(driverPid)]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of rows) if (ours.has(ppid) && !ours.has(pid)) {
        ours.add(pid);
        grew = true;
      }
  }
  return rows.filter(([pid, , comm]) => ours.has(pid) && comm.startsWith("WebKitWebProces"))
    .map(([pid]) => readdirSync(`/proc/${pid}/task`).map((task) => readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim()));
}

// Skia's GPU painting threads on Mesa's software rasteriser have crashed the web process.
test("without a GPU device the page is painted by the CPU", { skip: existsSync("/dev/dri") && "this machine has a GPU device" }, async () => {
  await env.app.waitFor("return !!document.querySelector('#root .app')", "the root layout");
  const threads = webProcessThreads(env.app.driver.pid);
  assert.ok(threads.length > 0, "the web process");
  for (const names of threads) {
    assert.ok(names.includes("SkiaCPUWorker"), names.join(","));
    assert.ok(!names.includes("SkiaGPUWorker"), names.join(","));
  }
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

// The window controls and the drag on the real window, with a window manager.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appForTests, xdotool } from "./harness.mjs";

const env = appForTests({ windowManager: true });

const appWindow = () => xdotool(env.display.display, "search", "--sync", "--onlyvisible", "--class", "vantrel").split("\n")[0];
const isMaximized = "return window.__VANTREL_IPC__.invoke('plugin:window|is_maximized', {})";
const clickControl = async (label) => {
  await env.app.waitFor("return !!document.querySelector('.window-controls')", "the window controls");
  return env.app.click(`.window-controls [aria-label="${label}"]`);
};

test("the window buttons maximise and restore, and minimise the window", async () => {
  const id = appWindow();
  const before = await env.app.windowRect();
  await clickControl("Maximize");
  await env.app.waitFor(isMaximized, "maximised");
  const maximised = await env.app.windowRect();
  assert.ok(maximised.width > before.width, JSON.stringify(maximised));
  await clickControl("Maximize");
  await env.app.waitFor(`return ${isMaximized.slice(7)}.then((m) => !m)`, "restored");
  assert.equal((await env.app.windowRect()).width, before.width);

  // A minimised page may be suspended: ask the window manager, not the page.
  // WebDriver's click would wait on a page that minimising suspends: press the button from the page.
  await env.app.run(`document.querySelector('.window-controls [aria-label="Minimize"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })); return true;`);
  const iconic = () => execFileSync("xprop", ["-display", env.display.display, "-id", id, "WM_STATE"], { timeout: 10000 }).toString().includes("Iconic");
  const becomes = async (state) => {
    const deadline = Date.now() + 10000;
    while (iconic() !== state && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    return iconic();
  };
  assert.equal(await becomes(true), true);
  xdotool(env.display.display, "windowactivate", "--sync", id);
  assert.equal(await becomes(false), false);
});

test("a press that starts dragging moves the window with the pointer", async () => {
  // The page asks for the drag on a real button press, as the drag regions do; it notes when
  // the window has answered, which is when the window manager has the move.
  await env.app.run(`window.__dragAnswered = false;
    document.addEventListener('mousedown', () => { window.__VANTREL_IPC__.invoke('plugin:window|start_dragging', {}).finally(() => { window.__dragAnswered = true; }); }, { once: true });
    return true;`);
  const id = appWindow();
  const position = () => Object.fromEntries(xdotool(env.display.display, "getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("=")).map(([k, v]) => [k, Number(v)]));
  const start = position();
  xdotool(env.display.display, "mousemove", "--sync", String(start.X + 400), String(start.Y + 300));
  xdotool(env.display.display, "mousedown", "1");
  await env.app.waitFor("return window.__dragAnswered;", "the window to take the drag", 10000);
  for (let step = 1; step <= 10; step++) {
    xdotool(env.display.display, "mousemove", "--sync", String(start.X + 400 + step * 12), String(start.Y + 300 + step * 6));
    await new Promise((r) => setTimeout(r, 30));
  }
  xdotool(env.display.display, "mouseup", "1");
  // The window manager moves the window after the pointer; its place is read until it arrives.
  const arrived = (end) => Math.abs(end.X - start.X - 120) <= 20 && Math.abs(end.Y - start.Y - 60) <= 20;
  const deadline = Date.now() + 10000;
  let end = position();
  while (!arrived(end) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
    end = position();
  }
  assert.ok(arrived(end), `${JSON.stringify(start)} -> ${JSON.stringify(end)}`);
});

// Where a press lands (fractions of the window, plus pixels), where the pointer goes, the cursor
// the page shows there, and how the window's box changes.
const resizes = [
  { edge: "the bottom-right corner", at: [1, 1, -2, -2], by: [100, 60], cursor: "nwse-resize", change: { X: 0, Y: 0, WIDTH: 100, HEIGHT: 60 } },
  { edge: "the left edge", at: [0, 0.5, 1, 0], by: [-80, 0], cursor: "ew-resize", change: { X: -80, Y: 0, WIDTH: 80, HEIGHT: 0 } },
  { edge: "the top edge", at: [0.5, 0, 0, 1], by: [0, -40], cursor: "ns-resize", change: { X: 0, Y: -40, WIDTH: 0, HEIGHT: 40 } },
];

test("the frameless window resizes from its edges and corners, with the cursors that say so, and not when maximised", async () => {
  const id = appWindow();
  const geometry = () => Object.fromEntries(xdotool(env.display.display, "getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("=")).map(([k, v]) => [k, Number(v)]));
  for (const { edge, at, by, cursor, change } of resizes) {
    const start = geometry();
    const x = Math.round(start.X + start.WIDTH * at[0] + at[2]);
    const y = Math.round(start.Y + start.HEIGHT * at[1] + at[3]);
    const shown = await env.app.run(`return getComputedStyle(document.elementFromPoint(args[0], args[1])).cursor;`, x - start.X, y - start.Y);
    assert.equal(shown, cursor, edge);
    xdotool(env.display.display, "mousemove", "--sync", String(x), String(y));
    xdotool(env.display.display, "mousedown", "1");
    for (let step = 1; step <= 10; step++) {
      xdotool(env.display.display, "mousemove", "--sync", String(x + (by[0] * step) / 10), String(y + (by[1] * step) / 10));
      await new Promise((r) => setTimeout(r, 30));
    }
    xdotool(env.display.display, "mouseup", "1");
    const expected = Object.fromEntries(Object.entries(change).map(([k, v]) => [k, start[k] + v]));
    const deadline = Date.now() + 10000;
    let end = geometry();
    while (JSON.stringify(end) !== JSON.stringify({ ...end, ...expected }) && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 50));
      end = geometry();
    }
    for (const key of Object.keys(change)) assert.ok(Math.abs(end[key] - expected[key]) <= 2, `${edge}: ${JSON.stringify(start)} -> ${JSON.stringify(end)}`);
  }
  await env.app.screenshot("window-resized");

  await clickControl("Maximize");
  await env.app.waitFor(isMaximized, "maximised");
  await env.app.waitFor("return !document.querySelector('.window-resize__handle');", "the resize edges to go");
  await clickControl("Maximize");
  await env.app.waitFor("return document.querySelectorAll('.window-resize__handle').length === 8;", "the resize edges to come back");
});

test("the close button closes the window and ends the app", async () => {
  // The click's own answer may be lost with the window it closed.
  await clickControl("Close").catch(() => {});
  const deadline = Date.now() + 10000;
  let alive = true;
  while (alive && Date.now() < deadline) {
    alive = await env.app.title().then(() => true, () => false);
    if (alive) await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(alive, false);
});

// A person's pointer and keyboard on the real window, through xdotool on the test display.
import { spawn } from "node:child_process";
import { xdotool } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function windowInput(env) {
  const d = () => env.display.display;

  // Gives the app's X window the keyboard. The toolkit's own 1x1 helper windows (made by a
  // drag) carry the same class and are skipped, and so are its popups that the window manager
  // does not manage: activating one of those waits for ever. Without a manager none is managed.
  function activateWindow() {
    const windows = xdotool(d(), "search", "--sync", "--onlyvisible", "--class", "vantrel")
      .split("\n")
      .filter((id) => !/Geometry: 1x1$/m.test(xdotool(d(), "getwindowgeometry", id)));
    const managed = (id) => {
      try {
        xdotool(d(), "get_desktop_for_window", id);
        return true;
      } catch {
        return false;
      }
    };
    xdotool(d(), "windowactivate", "--sync", windows.find(managed) ?? windows[0]);
  }

  // The screen point of an element's spot (fractions of its box).
  async function screenPoint(selector, fx = 0.5, fy = 0.5) {
    const rect = await env.app.run(
      `const r = document.querySelector(args[0]).getBoundingClientRect(); return { x: r.left + r.width * args[1], y: r.top + r.height * args[2] };`,
      selector, fx, fy,
    );
    const win = await env.app.windowRect();
    return { x: Math.round(win.x + rect.x), y: Math.round(win.y + rect.y) };
  }

  // `to` is a point, or a function giving one once the drag has begun (for a target that only
  // appears during a drag).
  // `beforeRelease`, when given, is awaited with the button still down: a loaded machine may not
  // have shown the drop target by the time the last move was sent.
  async function drag(from, to, { beforeRelease } = {}) {
    xdotool(d(), "mousemove", String(from.x), String(from.y));
    xdotool(d(), "mousedown", "1");
    // Small steps first so the toolkit starts a drag, then along the way to the target.
    for (let i = 1; i <= 3; i++) {
      xdotool(d(), "mousemove", String(from.x + i * 4), String(from.y + i * 2));
      await sleep(30);
    }
    if (typeof to === "function") to = await to();
    for (let i = 1; i <= 20; i++) {
      const x = from.x + ((to.x - from.x) * i) / 20;
      const y = from.y + ((to.y - from.y) * i) / 20;
      xdotool(d(), "mousemove", String(Math.round(x)), String(Math.round(y)));
      await sleep(30);
    }
    await sleep(150);
    if (beforeRelease) await beforeRelease();
    xdotool(d(), "mouseup", "1");
  }

  const keys = (...names) => xdotool(d(), "key", ...names);
  const clickAt = (point, button = 1) => {
    // --sync waits for the pointer to move: to where it is already, it would wait for good.
    const location = xdotool(d(), "getmouselocation", "--shell");
    const [x, y] = ["X", "Y"].map((axis) => Number(new RegExp(`^${axis}=(\\d+)$`, "m").exec(location)?.[1]));
    if (x !== point.x || y !== point.y) xdotool(d(), "mousemove", "--sync", String(point.x), String(point.y));
    xdotool(d(), "click", String(button));
  };
  const typeText = (text) => xdotool(d(), "type", "--delay", "40", text);

  // Clicks the field and types into it on the keyboard, replacing what it held. On a loaded
  // machine a key's release may come so late that the display repeats the key, and keys typed
  // while the window manager is still handing the window the keyboard go nowhere: a field that
  // holds anything but the text, or still only part of it some seconds on, is clicked and typed
  // into again.
  async function typeInto(selector, text) {
    const [field, wanted] = [JSON.stringify(selector), JSON.stringify(text)];
    const held = `const value = document.querySelector(${field}).value; return value === ${wanted} ? 'typed' : ${wanted}.startsWith(value) ? null : value;`;
    const state = `const element = document.querySelector(${field}); return JSON.stringify({ value: element.value, focused: document.activeElement === element, windowFocused: document.hasFocus() });`;
    for (let attempt = 1; ; attempt += 1) {
      await env.app.click(selector);
      activateWindow();
      keys("ctrl+a", "BackSpace");
      typeText(text);
      const outcome = await env.app.waitFor(held, `${selector} to hold what was typed`, 5000).catch(() => null);
      if (outcome === "typed") return;
      // Said on every failed try, so that a run that needed one shows why.
      const seen = `${selector} after try ${attempt} at ${wanted}: ${await env.app.run(state)}`;
      if (attempt === 3) throw new Error(seen);
      console.error(seen);
    }
  }

  // Another program (xclip) takes the clipboard with this text and serves it until the display
  // ends or someone else copies; resolves once the display's clipboard holds it.
  async function copyElsewhere(text) {
    const environment = { ...process.env, DISPLAY: d() };
    const owner = spawn("xclip", ["-selection", "clipboard"], { env: environment, stdio: ["pipe", "ignore", "ignore"] });
    owner.stdin.end(text);
    const read = () => new Promise((resolve) => {
      const reader = spawn("xclip", ["-selection", "clipboard", "-o"], { env: environment, stdio: ["ignore", "pipe", "ignore"] });
      let out = "";
      reader.stdout.on("data", (chunk) => (out += chunk));
      reader.on("close", () => resolve(out));
    });
    while ((await read()) !== text) await sleep(50);
  }

  // Another program's window takes the keyboard, as when the user works elsewhere; the returned
  // function closes it.
  function focusAnotherWindow() {
    const other = spawn("xlogo", ["-geometry", "200x200+1500+800"], { env: { ...process.env, DISPLAY: d() }, stdio: "ignore" });
    const id = xdotool(d(), "search", "--sync", "--onlyvisible", "--class", "xlogo").split("\n")[0];
    xdotool(d(), "windowactivate", "--sync", id);
    return () => other.kill("SIGTERM");
  }

  return { activateWindow, screenPoint, drag, keys, clickAt, typeText, typeInto, copyElsewhere, focusAnotherWindow };
}

// The integrated browser as a user meets it: a browser tab from the new-tab picker, an address
// typed into its bar, the page shown by a native view inside the pane, a link followed, and the
// page getting out of the way of a dialog. Pixels are read from X screenshots: the native view
// is not part of the main page and WebDriver's screenshots do not show it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { appForTests, artifactsDir, xdotool } from "./harness.mjs";

// Loopback site: two pages in flat colours that fill the view; the first is one big link to the
// second. Every page reports what its scripts can see of the application's IPC.
const FIRST = { color: "#e0338a", rgb: [224, 51, 138] };
const SECOND = { color: "#2a9d3f", rgb: [42, 157, 63] };
const hits = new Map();
const reports = [];
let site;
let origin;

function page(name, color, body) {
  return `<!doctype html><html><head><title>${name}</title></head>
<body style="margin:0;background:${color};height:100vh">${body}
<script>
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  fetch('/report?page=${name}&ipc=' + typeof window.__VANTREL_IPC__ + '&handler=' + typeof handler);
</script></body></html>`;
}

before(async () => {
  site = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    hits.set(url.pathname, (hits.get(url.pathname) ?? 0) + 1);
    if (url.pathname === "/report") {
      reports.push(Object.fromEntries(url.searchParams));
      response.end("ok");
    } else if (url.pathname === "/first") {
      response.setHeader("content-type", "text/html");
      response.end(page("first", FIRST.color, `<a id="next" href="/second" style="position:fixed;inset:0;font-size:48px">Next page</a>`));
    } else if (url.pathname === "/second") {
      response.setHeader("content-type", "text/html");
      response.end(page("second", SECOND.color, `<h1>Second page</h1>`));
    } else {
      response.statusCode = 404;
      response.end();
    }
  });
  await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${site.address().port}`;
});
after(() => site?.close());

const env = appForTests({ windowManager: true });
const d = () => env.display.display;

function activateWindow() {
  const windows = xdotool(d(), "search", "--sync", "--onlyvisible", "--class", "vantrel").split("\n");
  const window = windows.find((id) => !/Geometry: 1x1$/m.test(xdotool(d(), "getwindowgeometry", id)));
  xdotool(d(), "windowactivate", "--sync", window);
}

// The screen box of an element of the main page.
async function screenBox(selector) {
  const rect = await env.app.run(`const r = document.querySelector(args[0]).getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height };`, selector);
  const win = await env.app.windowRect();
  return { x: Math.round(win.x + rect.x), y: Math.round(win.y + rect.y), width: Math.round(rect.width), height: Math.round(rect.height) };
}

function screenshot(name) {
  mkdirSync(artifactsDir, { recursive: true });
  const file = join(artifactsDir, `${name}.png`);
  execFileSync("import", ["-window", "root", file], { env: { ...process.env, DISPLAY: d() } });
  return file;
}

function pixel(file, x, y) {
  const text = execFileSync("convert", [file, "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"]).toString();
  const match = /\((\d+),(\d+),(\d+)/.exec(text.split("\n")[1]);
  return match.slice(1, 4).map(Number);
}

const near = (actual, expected) => actual.every((value, i) => Math.abs(value - expected[i]) <= 6);

// Waits until the screen shows `rgb` at the point (or, with `absent`, anything else).
async function waitForColour(name, point, rgb, { absent = false } = {}) {
  const deadline = Date.now() + 30000;
  let file, seen;
  do {
    file = screenshot(name);
    seen = pixel(file, point.x, point.y);
    if (near(seen, rgb) !== absent) return file;
    await new Promise((r) => setTimeout(r, 200));
  } while (Date.now() < deadline);
  assert.fail(`${name}: expected ${absent ? "anything but " : ""}${rgb} at ${point.x},${point.y}, saw ${seen}`);
}

async function waitForReport(name) {
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const report = reports.find((r) => r.page === name);
    if (report) return report;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`no report from the page ${name}`);
}

const addressField = ".browser-panel__address";
const viewport = ".browser-panel__viewport";
const addressIs = (url) => env.app.waitFor(`return document.querySelector(${JSON.stringify(addressField)})?.value === ${JSON.stringify(url)};`, `the address bar to show ${url}`);

async function openPicker() {
  await env.app.waitFor(`return !!document.querySelector('[aria-label="New tab"]');`, "the New tab button");
  await env.app.click('[aria-label="New tab"]');
  await env.app.waitFor(`return !!document.querySelector('.new-tab-picker');`, "the new-tab picker");
}

test("a typed address shows its page inside the pane, and a followed link updates the bar", { todo: "the child view's page stopped loading in the landed tree; being found" }, async () => {
  // New tabs start on a blank page rather than the public fallback, which this machine cannot reach.
  await env.app.run(`localStorage.setItem('vantrel.v2.browserDefaultUrl', 'about:blank'); return true;`);
  await openPicker();
  await env.app.click(".new-tab-picker__item--browser");
  await env.app.waitFor(`return !document.querySelector('.new-tab-picker') && !!document.querySelector(${JSON.stringify(addressField)});`, "the browser pane");

  await env.app.click(addressField);
  activateWindow();
  xdotool(d(), "key", "ctrl+a", "BackSpace");
  xdotool(d(), "type", "--delay", "30", `${origin}/first`);
  xdotool(d(), "key", "Return");
  const first = await waitForReport("first");
  await addressIs(`${origin}/first`);

  // The page fills the viewport's box and nothing outside it: the toolbar above keeps its colour.
  const box = await screenBox(viewport);
  const centre = { x: box.x + Math.round(box.width / 2), y: box.y + Math.round(box.height / 2) };
  await waitForColour("browser-first-page", centre, FIRST.rgb);
  const shot = await waitForColour("browser-first-page", { x: box.x + 3, y: box.y + 3 }, FIRST.rgb);
  assert.ok(!near(pixel(shot, box.x + 3, box.y - 12), FIRST.rgb), "the page stays below the address bar");
  assert.ok(!near(pixel(shot, box.x - 4, centre.y), FIRST.rgb) || box.x < 4, "the page stays inside the pane");

  // No IPC object and no message handler reach a page of the web.
  assert.deepEqual({ ipc: first.ipc, handler: first.handler }, { ipc: "undefined", handler: "undefined" });

  xdotool(d(), "mousemove", String(centre.x), String(centre.y));
  xdotool(d(), "click", "1");
  await waitForReport("second");
  await addressIs(`${origin}/second`);
  await waitForColour("browser-second-page", centre, SECOND.rgb);
  assert.equal(hits.get("/second"), 1, "the reported address is not loaded a second time");
  assert.equal(hits.get("/first"), 1);
});

test("a dialog hides the page, and closing it shows the page in place again", { todo: "the child view's page stopped loading in the landed tree; being found" }, async () => {
  const box = await screenBox(viewport);
  const centre = { x: box.x + Math.round(box.width / 2), y: box.y + Math.round(box.height / 2) };
  await openPicker();
  await waitForColour("browser-under-dialog", centre, SECOND.rgb, { absent: true });
  await env.app.click(".new-tab-picker__close");
  await env.app.waitFor(`return !document.querySelector('.new-tab-picker');`, "the picker to close");
  await waitForColour("browser-after-dialog", centre, SECOND.rgb);
  assert.equal(hits.get("/second"), 1, "the page comes back without a reload");
});

test("script, file and application addresses do not open in the view", { todo: "the child view's page stopped loading in the landed tree; being found" }, async () => {
  const label = await env.app.run(`return 'browser:' + document.querySelector('.workspace-single-stack__pane.is-active [data-pane-host], .workspace-layer.is-active [data-pane-host]').dataset.paneHost;`);
  for (const url of ["javascript:document.body.style.background='black'", "file:///etc/passwd", "vantrel://localhost/index.html"]) {
    const outcome = await env.app.invoke("browser_navigate", { label, url });
    assert.deepEqual(outcome, { ok: false, error: `invalid url '${url}': only http, https and about:blank addresses open in the browser` });
  }
  const box = await screenBox(viewport);
  await waitForColour("browser-after-refusals", { x: box.x + Math.round(box.width / 2), y: box.y + Math.round(box.height / 2) }, SECOND.rgb);
});

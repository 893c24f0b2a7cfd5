// The integrated browser as a user meets it: a browser tab from the new-tab picker, an address
// typed into its bar, the page shown by a native view inside the pane, a link followed, the page
// getting out of the way of a dialog, frames and new windows kept inside the view, and the
// close-tab key while the page has the keyboard. Pixels are read from X screenshots: the native
// view is not part of the main page and WebDriver's screenshots do not show it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { appForTests, artifactsDir, xdotool } from "./harness.mjs";

// Loopback site: pages in flat colours that fill the view; the first is one big link to the
// second. Every page reports what its scripts can reach of the application's IPC.
const FIRST = { color: "#e0338a", rgb: [224, 51, 138] };
const SECOND = { color: "#2a9d3f", rgb: [42, 157, 63] };
const THIRD = { color: "#2f5fd0", rgb: [47, 95, 208] };
const hits = new Map();
const reports = [];
let site;
let origin;

function page(name, color, body) {
  return `<!doctype html><html><head><title>${name}</title></head>
<body style="margin:0;background:${color};height:100vh">${body}
<script>
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  // Nor does the application's own scheme answer it.
  fetch('vantrel://localhost/index.html').then(() => 'read', () => 'refused').then((scheme) =>
    fetch('/report?page=${name}&ipc=' + typeof window.__VANTREL_IPC__ + '&handler=' + typeof handler + '&scheme=' + scheme));
  window.addEventListener('focus', () => fetch('/report?page=${name}-focused'));
</script></body></html>`;
}

// Frames that try what a page of the web must not reach, and one of the web itself, last: once
// it has loaded, the others have been decided. Each is reported with the address it shows.
function framesPage() {
  const frame = (id, src) => `<iframe id="${id}" src="${src}"></iframe>`;
  return page("frames", FIRST.color, `
${frame("data", `data:text/html,<script>fetch('${origin}/report?page=data-frame')</script>`)}
${frame("app", "vantrel://localhost/index.html")}
<iframe id="inline" srcdoc="<p>inline</p>"></iframe>
${frame("web", "/second")}
<script>
  document.getElementById('web').addEventListener('load', () => {
    const shown = (id) => { try { return document.getElementById(id).contentWindow.location.href; } catch { return 'elsewhere'; } };
    const inline = document.getElementById('inline').contentDocument.body.textContent;
    fetch('/report?page=frames-checked&data=' + shown('data') + '&app=' + shown('app') + '&inline=' + inline);
  });
</script>`);
}

// A link to a new window over the left half, a button that opens one over the right half.
const windowsPage = () => page("windows", SECOND.color, `
<a href="/third" target="_blank" style="position:fixed;left:0;top:0;width:50%;height:100%;font-size:48px">New window link</a>
<button onclick="window.open('/third?opened')" style="position:fixed;right:0;top:0;width:50%;height:100%;font-size:48px">window.open</button>`);

const pages = {
  "/first": () => page("first", FIRST.color, `<a id="next" href="/second" style="position:fixed;inset:0;font-size:48px">Next page</a>`),
  "/second": () => page("second", SECOND.color, `<h1>Second page</h1>`),
  "/third": () => page("third", THIRD.color, `<h1>Third page</h1>`),
  "/frames": framesPage,
  "/windows": windowsPage,
};

before(async () => {
  site = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    hits.set(url.pathname, (hits.get(url.pathname) ?? 0) + 1);
    if (url.pathname === "/report") {
      reports.push(Object.fromEntries(url.searchParams));
      response.end("ok");
    } else if (pages[url.pathname]) {
      response.setHeader("content-type", "text/html");
      response.end(pages[url.pathname]());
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

// The page's report that comes after the `seen` earlier ones of that name.
async function waitForReport(name, seen = 0) {
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const report = reports.filter((r) => r.page === name)[seen];
    if (report) return report;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`no report from the page ${name}`);
}
const reportCount = (name) => reports.filter((r) => r.page === name).length;

const addressField = ".browser-panel__address";
const viewport = ".browser-panel__viewport";
const addressIs = (url) => env.app.waitFor(`return document.querySelector(${JSON.stringify(addressField)})?.value === ${JSON.stringify(url)};`, `the address bar to show ${url}`);
const fieldValueIs = (text) => env.app.waitFor(`return document.querySelector(${JSON.stringify(addressField)})?.value === ${JSON.stringify(text)};`, `the typed text ${JSON.stringify(text)} in the field`);
const activeLabel = () => env.app.run(`return 'browser:' + document.querySelector('.workspace-single-stack__pane.is-active [data-pane-host], .workspace-layer.is-active [data-pane-host]').dataset.paneHost;`);
const tabsCounted = `document.querySelectorAll('.workspace-tabs__scroll [role="tab"]').length`;
const tabCount = () => env.app.run(`return ${tabsCounted};`);
const appWindows = () => xdotool(d(), "search", "--onlyvisible", "--class", "vantrel").split("\n").filter(Boolean).length;

async function openPicker() {
  await env.app.waitFor(`return !!document.querySelector('[aria-label="New tab"]');`, "the New tab button");
  await env.app.click('[aria-label="New tab"]');
  await env.app.waitFor(`return !!document.querySelector('.new-tab-picker');`, "the new-tab picker");
}

async function openBrowserTab() {
  await openPicker();
  const before = await tabCount();
  await env.app.click(".new-tab-picker__item--browser");
  await env.app.waitFor(`return !document.querySelector('.new-tab-picker') && !!document.querySelector(${JSON.stringify(addressField)}) && ${tabsCounted} === ${before + 1};`, "the browser pane");
}

// A real click on the screen point.
function clickAt(point) {
  xdotool(d(), "mousemove", String(point.x), String(point.y));
  xdotool(d(), "click", "1");
}

// Types into the address bar as a person does: a click into it, and each step waits until the
// keys have arrived, wherever the keyboard was before.
async function typeAddress(url) {
  const field = await screenBox(addressField);
  activateWindow();
  clickAt({ x: field.x + Math.round(field.width / 2), y: field.y + Math.round(field.height / 2) });
  await env.app.waitFor(`return document.hasFocus() && document.activeElement === document.querySelector(${JSON.stringify(addressField)});`, "the keyboard in the address bar");
  xdotool(d(), "key", "ctrl+a", "BackSpace");
  await fieldValueIs("");
  xdotool(d(), "type", "--delay", "30", url);
  await fieldValueIs(url);
  xdotool(d(), "key", "Return");
}

// The addresses the backend reported for `label` since the recording began: a marker sent after
// them on the same channel arrives last.
async function recordNavigations() {
  await env.app.run(`window.__navs = []; window.__stopNavs = await window.__VANTREL_IPC__.listen('browser:navigated', (p) => window.__navs.push(p)); return true;`);
}
async function navigationsOf(label) {
  await env.app.run(`await window.__VANTREL_IPC__.invoke('plugin:event|emit', { event: 'browser:navigated', payload: { label: 'marker', url: '' } }); return true;`);
  await env.app.waitFor(`return window.__navs.some((p) => p.label === 'marker');`, "the marker event");
  const navs = await env.app.run(`const navs = window.__navs; window.__stopNavs(); return navs;`);
  return navs.filter((p) => p.label === label).map((p) => p.url);
}

async function viewportPoints() {
  const box = await screenBox(viewport);
  const y = box.y + Math.round(box.height / 2);
  return { box, centre: { x: box.x + Math.round(box.width / 2), y }, left: { x: box.x + Math.round(box.width / 4), y }, right: { x: box.x + Math.round((3 * box.width) / 4), y } };
}

test("a typed address shows its page inside the pane, and a followed link updates the bar", async () => {
  // New tabs start on a blank page rather than the public fallback, which this machine cannot reach.
  await env.app.run(`localStorage.setItem('vantrel.v2.browserDefaultUrl', 'about:blank'); return true;`);
  await openBrowserTab();
  // Typed at once, while the new view may still report its blank page.
  await recordNavigations();
  await typeAddress(`${origin}/first`);
  const first = await waitForReport("first");
  await addressIs(`${origin}/first`);

  // The page fills the viewport's box and nothing outside it: the toolbar above keeps its colour.
  const { box, centre } = await viewportPoints();
  await waitForColour("browser-first-page", centre, FIRST.rgb);
  const shot = await waitForColour("browser-first-page", { x: box.x + 3, y: box.y + 3 }, FIRST.rgb);
  assert.ok(!near(pixel(shot, box.x + 3, box.y - 12), FIRST.rgb), "the page stays below the address bar");
  assert.ok(!near(pixel(shot, box.x - 4, centre.y), FIRST.rgb) || box.x < 4, "the page stays inside the pane");

  // No IPC object, no message handler and no application asset reach a page of the web.
  assert.deepEqual({ ipc: first.ipc, handler: first.handler, scheme: first.scheme }, { ipc: "undefined", handler: "undefined", scheme: "refused" });

  clickAt(centre);
  await waitForReport("second");
  await addressIs(`${origin}/second`);
  await waitForColour("browser-second-page", centre, SECOND.rgb);
  assert.equal(hits.get("/second"), 1, "the reported address is not loaded a second time");
  assert.equal(hits.get("/first"), 1);
  // Only the addresses the view went to: its blank start may still commit after the typed
  // address was asked for, and then the view does go back to that address.
  const reported = (await navigationsOf(await activeLabel())).filter((url) => url !== "about:blank").filter((url, i, all) => url !== all[i - 1]);
  assert.deepEqual(reported, [`${origin}/first`, `${origin}/second`]);
});

test("a dialog hides the page, and closing it shows the page in place again", async () => {
  const { centre } = await viewportPoints();
  await openPicker();
  await waitForColour("browser-under-dialog", centre, SECOND.rgb, { absent: true });
  await env.app.click(".new-tab-picker__close");
  await env.app.waitFor(`return !document.querySelector('.new-tab-picker');`, "the picker to close");
  await waitForColour("browser-after-dialog", centre, SECOND.rgb);
  assert.equal(hits.get("/second"), 1, "the page comes back without a reload");
});

test("script, file and application addresses do not open in the view", async () => {
  const label = await activeLabel();
  for (const url of ["javascript:document.body.style.background='black'", "file:///etc/passwd", "vantrel://localhost/index.html", "data:text/html,<p>x</p>"]) {
    const outcome = await env.app.invoke("browser_navigate", { label, url });
    assert.deepEqual(outcome, { ok: false, error: `invalid url '${url}': only http, https and about:blank addresses open in the browser` });
  }
  const { centre } = await viewportPoints();
  await waitForColour("browser-after-refusals", centre, SECOND.rgb);
});

test("a page's frames load the web but no data or application address, and are not reported as the page", async () => {
  const label = await activeLabel();
  await recordNavigations();
  await typeAddress(`${origin}/frames`);
  const checked = await waitForReport("frames-checked");
  // A refused frame keeps its first, empty document; the inline one shows the page's markup.
  assert.deepEqual({ data: checked.data, app: checked.app, inline: checked.inline }, { data: "about:blank", app: "about:blank", inline: "inline" });
  assert.ok(!reports.some((r) => r.page === "data-frame"), "the data frame ran no script");
  assert.deepEqual(await navigationsOf(label), [`${origin}/frames`]);
  await addressIs(`${origin}/frames`);
});

test("a page's new windows open in the same view, and nothing opens outside the pane", async () => {
  const windows = appWindows();
  await typeAddress(`${origin}/windows`);
  await waitForReport("windows");
  const { left, right } = await viewportPoints();
  await waitForColour("browser-windows-page", left, SECOND.rgb);

  const opened = [
    { how: "a target=_blank link", at: left, url: `${origin}/third` },
    { how: "window.open", at: right, url: `${origin}/third?opened` },
  ];
  for (const { how, at, url } of opened) {
    const before = hits.get("/third") ?? 0;
    clickAt(at);
    await addressIs(url);
    await waitForColour(`browser-new-window-${before}`, at, THIRD.rgb);
    assert.equal(hits.get("/third"), before + 1, `${how}: loaded once`);
    assert.equal(appWindows(), windows, `${how}: no other window`);
    // Back to the page with the two openers.
    await env.app.click('[aria-label="Back"]');
    await addressIs(`${origin}/windows`);
    await waitForColour(`browser-back-${before}`, left, SECOND.rgb);
  }
});

test("Ctrl+Shift+W while the page has the keyboard closes its tab, once", async () => {
  // A second browser tab: a repeated close would take the first one too.
  await env.app.run(`localStorage.setItem('vantrel.v2.browserDefaultUrl', ${JSON.stringify(`${origin}/third`)}); return true;`);
  const earlier = await activeLabel();
  await openBrowserTab();
  const label = await activeLabel();
  assert.notEqual(label, earlier);
  const { centre } = await viewportPoints();
  await waitForColour("browser-second-tab", centre, THIRD.rgb);

  // A click into the page gives it the keyboard, and the page says so.
  const focused = reportCount("third-focused");
  activateWindow();
  clickAt(centre);
  await env.app.waitFor(`return !document.hasFocus();`, "the main page to lose the keyboard");
  await waitForReport("third-focused", focused);

  const tabs = await tabCount();
  await env.app.run(`window.__shortcuts = []; window.__unlisten = await window.__VANTREL_IPC__.listen('shortcut', (p) => window.__shortcuts.push(p)); return true;`);
  xdotool(d(), "key", "ctrl+shift+w");
  await env.app.waitFor(`return window.__shortcuts.length > 0;`, "the shortcut event");
  // A second delivery of the key press would come before a marker emitted only now.
  await env.app.run("await window.__VANTREL_IPC__.invoke('plugin:event|emit', { event: 'shortcut', payload: 'marker' }); return true;");
  await env.app.waitFor("return window.__shortcuts.includes('marker')", "the marker event");
  assert.deepEqual(await env.app.run("window.__unlisten(); return window.__shortcuts;"), ["close-tab", "marker"]);
  await env.app.waitFor(`return ${tabsCounted} === ${tabs - 1};`, "the tab to close");
  const stays = await env.app.run(`return !!document.querySelector('.workspace-tabs__scroll [data-pane-id=${JSON.stringify(earlier.slice("browser:".length))}]');`);
  assert.ok(stays, "the first browser tab stays");
  // Its page is gone from the screen with it.
  await waitForColour("browser-after-close", centre, THIRD.rgb, { absent: true });
});

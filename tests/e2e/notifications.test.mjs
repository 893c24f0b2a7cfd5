// Desktop notifications as the user's desktop meets them: the window's own page shows one while
// another window has the focus, and it reaches the notification daemon (dunst on a session bus
// of this file's own); a web page in a child browser view gets no permission and shows none.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { appForTests } from "./harness.mjs";
import { windowInput } from "./window_input.mjs";

const env = appForTests({ windowManager: true, notifications: true });

// A web page that asks for the permission, tries to show a notification anyway and reports both.
const reports = [];
let site;
let origin;
before(async () => {
  site = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (url.pathname === "/report") {
      reports.push(Object.fromEntries(url.searchParams));
      return response.end("ok");
    }
    response.setHeader("content-type", "text/html");
    response.end(`<!doctype html><title>asker</title><script>
      const report = (fields) => fetch('/report?' + new URLSearchParams(fields));
      const before = typeof Notification === 'undefined' ? 'none' : Notification.permission;
      Promise.resolve(typeof Notification === 'undefined' ? 'none' : Notification.requestPermission()).then((asked) => {
        let shown = 'none';
        try { if (typeof Notification !== 'undefined') { new Notification('From the web', { body: 'should not show' }); shown = 'constructed'; } } catch (e) { shown = 'threw'; }
        report({ before, asked, shown });
      });
    </script>`);
  });
  await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${site.address().port}`;
});
after(() => site?.close());

const input = windowInput(env);
let closeOther;
after(() => closeOther?.());

const notify = (title, body) => env.app.run(`new Notification(args[0], { body: args[1] }); return true;`, title, body);

test("a notification the window's page shows while another window has the focus reaches the desktop", async () => {
  assert.equal(await env.app.run("return Notification.permission;"), "granted");
  closeOther = input.focusAnotherWindow();
  await env.app.waitFor("return !document.hasFocus();", "the window to lose the focus");
  await notify("Vantrel Agent", "Task completed.");
  const shown = await env.notifications.waitFor((n) => n.summary === "Vantrel Agent", "the notification at dunst");
  assert.equal(shown.body, "Task completed.");
});

test("a page of another origin in a child browser view cannot raise a notification", async () => {
  const created = await env.app.invoke("browser_create", { label: "browser:asker", url: `${origin}/`, x: 0, y: 100, width: 400, height: 300 });
  assert.equal(created.ok, true, JSON.stringify(created));
  const deadline = Date.now() + 30000;
  while (reports.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.ok(reports.length > 0, "the page reported");
  assert.notEqual(reports[0].asked, "granted");
  assert.notEqual(reports[0].before, "granted");
  // The daemon takes notifications in order: once the window's marker is there, the page's would be too.
  await notify("marker", "after the page");
  await env.notifications.waitFor((n) => n.summary === "marker", "the marker at dunst");
  assert.deepEqual(env.notifications.received().filter((n) => n.summary === "From the web"), []);
});

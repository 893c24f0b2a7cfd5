// The plugin store through window.api.plugins in the real window, against the real backend.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { appForTests } from "./harness.mjs";

const env = appForTests();

const manifest = { id: "hello", name: "Hello", version: "1.0.0", main: "dist/main.js", description: "says hello" };
const code = "export default { activate() { return 'hello'; } };";

// A .vtplugin package: a zip archive with the manifest at its top.
function helloPackage() {
  const script = `
import io, sys, zipfile
out = io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("manifest.json", sys.argv[1])
    z.writestr("dist/main.js", sys.argv[2])
sys.stdout.buffer.write(out.getvalue())`;
  return execFileSync("python3", ["-c", script, JSON.stringify(manifest), code]).toString("base64");
}

test("a package installs from a buffer, lists, toggles, gives its code and uninstalls", async () => {
  const outcome = await env.app.run(
    `const [b64] = args;
     const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
     const plugins = window.api.plugins;
     const steps = {};
     steps.install = await plugins.installFromBuffer(bytes, "hello.vtplugin");
     steps.again = await plugins.installFromBuffer(bytes.buffer, "hello.vtplugin");
     steps.listed = await plugins.list();
     steps.disable = await plugins.toggle("hello", false);
     steps.listedDisabled = (await plugins.list()).map((p) => p.enabled);
     steps.codeDisabled = await plugins.readCode("hello");
     steps.enable = await plugins.toggle("hello", true);
     steps.code = await plugins.readCode("hello");
     steps.uninstall = await plugins.uninstall("hello");
     steps.listedAfter = await plugins.list();
     steps.codeAfter = await plugins.readCode("hello");
     return steps;`,
    helloPackage(),
  );
  assert.deepEqual(outcome.install, { success: true, manifest, updated: false, downgraded: false });
  assert.deepEqual(outcome.again, { success: true, manifest, alreadyUpToDate: true });
  assert.equal(outcome.listed.length, 1);
  const [plugin] = outcome.listed;
  assert.equal(plugin.dir, join(env.profile.dataHome, "com.vantrel.app", "plugins", "hello"));
  assert.equal(plugin.enabled, true);
  assert.match(plugin.installedAt, /^[1-9][0-9]*$/);
  assert.deepEqual(plugin.manifest, manifest);
  assert.deepEqual(outcome.disable, { success: true });
  assert.deepEqual(outcome.listedDisabled, [false]);
  assert.equal(outcome.codeDisabled, null);
  assert.deepEqual(outcome.enable, { success: true });
  assert.equal(outcome.code, code);
  assert.deepEqual(outcome.uninstall, { success: true });
  assert.deepEqual(outcome.listedAfter, []);
  assert.equal(outcome.codeAfter, null);
});

test("a package whose entry climbs out of its folder is refused through the window", async () => {
  const script = `
import io, sys, zipfile
out = io.BytesIO()
with zipfile.ZipFile(out, "w") as z:
    z.writestr("manifest.json", sys.argv[1])
    z.writestr("dist/main.js", "")
    z.writestr("../evil.js", "")
sys.stdout.buffer.write(out.getvalue())`;
  const b64 = execFileSync("python3", ["-c", script, JSON.stringify(manifest)]).toString("base64");
  const reply = await env.app.run(
    `const bytes = Uint8Array.from(atob(args[0]), (c) => c.charCodeAt(0));
     return { install: await window.api.plugins.installFromBuffer(bytes, "evil.vtplugin"), listed: await window.api.plugins.list() };`,
    b64,
  );
  assert.deepEqual(reply, {
    install: { success: false, error: 'extract plugin: entry "../evil.js" leads outside the plugin folder' },
    listed: [],
  });
});

// Runs a module of the UI's source in the real window: the module and what it imports are
// bundled for the test and installed in the page, whose own bundle may not hold them.
import { createRequire } from "node:module";
import { join } from "node:path";
import { repoRoot } from "./harness.mjs";

const uiRoot = join(repoRoot, "ui");
const bundled = new Map();

async function bundle(path) {
  const require = createRequire(join(uiRoot, "package.json"));
  const { rolldown } = await import(require.resolve("rolldown"));
  const build = await rolldown({ input: join(uiRoot, path), cwd: uiRoot, logLevel: "warn" });
  const { output } = await build.generate({ format: "iife", name: "pageModule" });
  await build.close();
  return output[0].code;
}

// Installs the exports of `path` (relative to ui/, such as "src/lib/http.ts") as
// `window.__pageModules[path]` in the app's page; a reload drops them.
export async function installPageModule(app, path) {
  if (!bundled.has(path)) bundled.set(path, await bundle(path));
  await app.run(`${bundled.get(path)}
    (window.__pageModules ??= {})[args[0]] = pageModule;
    return true;`, path);
}

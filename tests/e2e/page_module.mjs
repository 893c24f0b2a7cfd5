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
  // What the module loads lazily (a feature's settings tab, its pane body) stays out: a face
  // names such parts, and bundling them would pull in the whole UI with its asset imports.
  const lazyImportsStayOut = { name: "lazy-imports-stay-out", resolveDynamicImport: () => false };
  const build = await rolldown({ input: join(uiRoot, path), cwd: uiRoot, logLevel: "warn", plugins: [lazyImportsStayOut] });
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

// A scripted 50-step tool loop against the fake provider on loopback, with a runner that answers
// at once and pauses between iterations that pass at once: per step, the time the loop itself
// adds (from one completion's end to the next request: parsing, the batch rules, the runner,
// the messages) beside the provider round trip of the step (request, stream, assembly).
// Goal: at most 5 ms added per step (median and p99). ROUNDS sets how many turns are run.
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { performance } from "node:perf_hooks";
import { pathToFileURL } from "node:url";
import { startFakeProvider, textEvents, toolCallEvents } from "../../tests/fakes/fake_provider.mjs";
import { nodeTransport } from "../../tests/fakes/node_transport.mjs";

const uiRoot = resolve(new URL("../../ui", import.meta.url).pathname);
const require = createRequire(join(uiRoot, "package.json"));
const ROUNDS = Number(process.env.ROUNDS ?? 5);
const STEPS = 50;
const GOAL_MS = 5;

// The UI's modules as they are, bundled for Node.
async function loadModules() {
  const { rolldown } = await import(require.resolve("rolldown"));
  const out = mkdtempSync(join(tmpdir(), "vantrel-bench-turn-"));
  const build = await rolldown({
    input: {
      loop: join(uiRoot, "src/features/ai/turn/agentLoop.ts"),
      stream: join(uiRoot, "src/features/ai/providerStream.ts"),
      tools: join(uiRoot, "src/features/ai/tools/providerTools.ts"),
      transport: join(uiRoot, "src/lib/providerTransport.ts"),
    },
    cwd: uiRoot,
    logLevel: "warn",
  });
  await build.write({ dir: out, format: "esm", entryFileNames: "[name].mjs", chunkFileNames: "[name]-[hash].mjs" });
  await build.close();
  const model = {};
  for (const entry of ["loop", "stream", "tools", "transport"]) Object.assign(model, await import(pathToFileURL(join(out, `${entry}.mjs`)).href));
  return { model, cleanup: () => rmSync(out, { recursive: true, force: true }) };
}

// Each step reads, greps or writes a file of its own, as a model working through a project does.
function scriptSteps(fake) {
  const tools = [
    (i) => ["read_file", { file_path: `/srv/app/src/module${i}.ts` }],
    (i) => ["grep_files", { pattern: `handler${i}`, path: "/srv/app" }],
    (i) => ["str_replace", { file_path: `/srv/app/src/module${i}.ts`, old_string: "a", new_string: "b" }],
  ];
  for (let i = 0; i < STEPS; i++) {
    const [name, input] = tools[i % tools.length](i);
    fake.script({ events: toolCallEvents([{ index: 0, id: `call-${i}`, name, arguments: JSON.stringify(input) }]) });
  }
  fake.script({ events: textEvents(["All ", "done."]) });
}

const output = "x".repeat(2000);
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
const fixed = (ms) => `${ms.toFixed(3)} ms`;

async function oneTurn(model, fake) {
  scriptSteps(fake);
  const added = [];
  const provider = [];
  let lastEnd = null;
  const timedStream = async (...args) => {
    const start = performance.now();
    if (lastEnd !== null) added.push(start - lastEnd);
    const step = await model.streamOpenAICompatOnce(...args);
    lastEnd = performance.now();
    provider.push(lastEnd - start);
    return step;
  };
  const instant = { now: () => Date.now(), schedule: (fn) => (setImmediate(fn), () => undefined) };
  const result = await model.callOpenAICompat({
    baseUrl: fake.baseUrl,
    model: "gpt-4.1",
    apiKey: "sk-bench",
    messages: [{ role: "user", content: "work through the project" }],
    toolDefs: model.getAgentToolsForProvider(),
    systemNote: "bench",
    onTextChunk: () => undefined,
    runTool: async () => output,
    maxIterations: STEPS + 1,
    stream: timedStream,
    clock: instant,
  });
  if (result.stopReason !== "completed" || result.iterationsUsed !== STEPS + 1) throw new Error(`the turn ended ${result.stopReason} after ${result.iterationsUsed}`);
  fake.requests.length = 0;
  return { added, provider };
}

async function main() {
  const { model, cleanup } = await loadModules();
  const fake = await startFakeProvider();
  try {
    model.setProviderTransport(nodeTransport);
    await oneTurn(model, fake);
    const added = [];
    const provider = [];
    for (let round = 0; round < ROUNDS; round++) {
      const turn = await oneTurn(model, fake);
      added.push(...turn.added);
      provider.push(...turn.provider);
    }
    const median = percentile(added, 0.5);
    const p99 = percentile(added, 0.99);
    console.log(`ai_turn: ${ROUNDS} turns of ${STEPS} tool steps against the fake provider on loopback (machine shared, figures noisy)`);
    console.log(`  loop's own time per step   median ${fixed(median)}   p99 ${fixed(p99)}   goal <= ${GOAL_MS} ms`);
    console.log(`  provider round trip (ref)  median ${fixed(percentile(provider, 0.5))}   p99 ${fixed(percentile(provider, 0.99))}`);
    if (median > GOAL_MS || p99 > GOAL_MS) console.log("  goal missed");
  } finally {
    model.setProviderTransport(null);
    await fake.close();
    cleanup();
  }
}

await main();

// One send of a 300-entry conversation of about 80000 tokens: estimate every entry, prune to
// the history budget and build the chat-completions messages, on a first send (nothing
// counted yet) and on a repeated one (estimates kept per entry), beside one plain cl100k_base
// encode of the same text in the same run; and a compaction of the same conversation whose
// summary a fake provider answers at once. Goals: a repeated send within 20 ms, a first send
// within 1.5 times the plain encode, a compaction within 50 ms. ROUNDS sets how many of each
// are timed (median).
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const uiRoot = resolve(new URL("../../ui", import.meta.url).pathname);
const require = createRequire(join(uiRoot, "package.json"));
const ROUNDS = Number(process.env.ROUNDS ?? 7);

// The UI's modules as they are, bundled for Node (the ranks stay a chunk of their own).
async function loadAssistantModel() {
  const { rolldown } = await import(require.resolve("rolldown"));
  const out = mkdtempSync(join(tmpdir(), "vantrel-bench-ai-"));
  // The face's lazily loaded settings parts stay out (they would pull in the whole UI with its
  // asset imports); a package loaded lazily, the tokenizer's ranks, is bundled.
  const uiPartsStayOut = { name: "ui-parts-stay-out", resolveDynamicImport: (specifier) => (typeof specifier === "string" && specifier.startsWith(".") ? false : null) };
  const build = await rolldown({ input: join(uiRoot, "src/features/ai/index.ts"), cwd: uiRoot, logLevel: "warn", plugins: [uiPartsStayOut] });
  await build.write({ dir: out, format: "esm", entryFileNames: "model.mjs", chunkFileNames: "[name]-[hash].mjs" });
  await build.close();
  const model = await import(pathToFileURL(join(out, "model.mjs")).href);
  return { model, cleanup: () => rmSync(out, { recursive: true, force: true }) };
}

// Words of a shell session: commands, paths, log lines and prose, so that the tokens are
// those of a real conversation rather than of one repeated word.
const words = "the nginx service failed to start because port 443 is already in use by another process; check /etc/nginx/sites-enabled/default.conf and run systemctl restart nginx.service after fixing it. Error: bind() to 0.0.0.0:443 failed (98: Address already in use) journalctl -u nginx --since today | tail -n 50 drwxr-xr-x 4 root root 4096 Dec 16 10:02 /var/www/html".split(" ");
let seed = 7;
const randomWord = () => words[(seed = (seed * 1103515245 + 12345) % 2147483648) % words.length];
const text = (count) => Array.from({ length: count }, randomWord).join(" ");

function conversation() {
  const messages = [];
  for (let i = 0; messages.length < 300; i++) {
    messages.push({ id: `u${i}`, kind: "user", content: text(64) });
    messages.push({ id: `a${i}`, kind: "assistant", content: text(96), toolCalls: [{ id: `c${i}`, name: "run_command", input: { command: `cat /var/log/app-${i}.log`, timeoutSec: 30 } }] });
    messages.push({ id: `t${i}`, kind: "tool", command: `cat /var/log/app-${i}.log`, output: text(360), status: "approved", toolCallId: `c${i}` });
  }
  return messages.slice(0, 300);
}

function send(model, messages, counter) {
  const { messages: kept } = model.pruneConversationMessages(messages, model.MAX_CONTEXT_TOKENS, counter);
  return model.buildOpenAICompatMessages(kept);
}

// The page's surroundings that a compaction touches: the provider addresses and the log's storage.
function pageSurroundings(baseUrl) {
  const items = new Map();
  globalThis.localStorage = {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => items.set(key, String(value)),
    removeItem: (key) => items.delete(key),
    clear: () => items.clear(),
  };
  const apiBases = { openai: baseUrl, openrouter: baseUrl, anthropic: baseUrl };
  globalThis.window = { api: { ai: { providerConfig: async () => ({ apiBases, openrouterReferer: "" }) } } };
}

// A provider that answers every request at once with the same summary, in this process: the time
// measured is then all our own (the request built and sent, the answer read).
const SUMMARY = JSON.stringify({ choices: [{ index: 0, message: { role: "assistant", content: "<summary>The nginx port clash was found and fixed.</summary>" }, finish_reason: "stop" }] });
const instantSummary = async () => ({ status: 200, ok: true, headers: new Headers(), body: null, text: async () => SUMMARY });

async function timeCompactions(model, sample) {
  model.setProviderTransport(instantSummary);
  pageSurroundings("http://127.0.0.1:9/v1");
  try {
    // The page's own counter, with its encoder, as the panel uses it.
    await model.warmupTokenEncoder();
    const counted = [];
    const fresh = [];
    let result;
    for (let round = 0; round < ROUNDS; round++) {
      // Between continuation turns the entries were counted already by the sends before. Without
      // a model the window is the compact command's 80000 tokens.
      const messages = structuredClone(sample);
      model.needsCompaction(messages);
      let started = performance.now();
      result = await model.compactConversation(messages, { provider: "openai", apiKey: "bench" });
      counted.push(performance.now() - started);
      if (!result) throw new Error("the conversation was not compacted");
      // After a reload nothing has been counted: the estimate is part of the work.
      const reloaded = structuredClone(sample);
      started = performance.now();
      await model.compactConversation(reloaded, { provider: "openai", apiKey: "bench" });
      fresh.push(performance.now() - started);
    }
    return { ms: median(counted), fresh: median(fresh), kept: result.length, omitted: result[0].omittedCount };
  } finally {
    model.setProviderTransport(null);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const { model, cleanup } = await loadAssistantModel();
  try {
    const counter = new model.TokenCounter();
    await counter.warmup();
    const { Tiktoken } = await import(require.resolve("js-tiktoken/lite"));
    const ranks = (await import(require.resolve("js-tiktoken/ranks/cl100k_base"))).default;
    const plainEncoder = new Tiktoken(ranks);

    const sample = conversation();
    const tokens = sample.reduce((sum, message) => sum + model.estimateMessageTokens(message, counter), 0);
    const sampleText = sample.map((m) => [m.content, m.output, m.command, ...(m.toolCalls ?? []).map((c) => JSON.stringify(c.input))].filter(Boolean).join("\n")).join("\n");

    const plain = [];
    const first = [];
    const repeated = [];
    for (let round = 0; round < ROUNDS; round++) {
      let started = performance.now();
      plainEncoder.encode(sampleText);
      plain.push(performance.now() - started);
      // Fresh entries: nothing of them has been counted.
      const messages = structuredClone(sample);
      started = performance.now();
      send(model, messages, counter);
      first.push(performance.now() - started);
      started = performance.now();
      send(model, messages, counter);
      repeated.push(performance.now() - started);
    }
    const ratio = median(first) / median(plain);
    console.log(`conversation: ${sample.length} entries, ${tokens} tokens, ${sampleText.length} characters; median of ${ROUNDS} rounds`);
    console.log(`plain js-tiktoken encode of the same text: ${median(plain).toFixed(1)} ms`);
    console.log(`first send (estimate, prune, build):        ${median(first).toFixed(1)} ms (${ratio.toFixed(2)}x the plain encode; goal at most 1.5x)`);
    console.log(`repeated send:                              ${median(repeated).toFixed(2)} ms (goal at most 20 ms)`);
    const compaction = await timeCompactions(model, sample);
    console.log(`compaction with an instant fake summary:    ${compaction.ms.toFixed(1)} ms (${compaction.omitted} entries summarised, ${compaction.kept} left; goal at most 50 ms)`);
    console.log(`  the same with nothing counted yet:        ${compaction.fresh.toFixed(1)} ms (the estimate of every entry included)`);
  } finally {
    cleanup();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

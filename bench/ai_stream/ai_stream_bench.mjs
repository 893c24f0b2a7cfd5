// 2000 chunks of a streamed completion from the scripted provider on loopback, one written
// every CHUNK_GAP_MS: for each chunk, the delay from the provider's write to the text callback
// of the assistant's client in the real window (over the shell's http module), beside Node's own
// fetch reading the same stream in the same run. Goals: median within 2 ms of Node's, total
// time within 1.2 times Node's. ROUNDS sets how many streams each side reads (the best kept).
import { loadavg } from "node:os";
import { performance } from "node:perf_hooks";
import { launchApp, makeProfile, startDisplay, testAppBinary } from "../../tests/e2e/harness.mjs";
import { installPageModule } from "../../tests/e2e/page_module.mjs";
import { startFakeProvider, textEvents } from "../../tests/fakes/fake_provider.mjs";

const CHUNKS = 2000;
const CHUNK_GAP_MS = Number(process.env.CHUNK_GAP_MS ?? 1);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const STREAM_MODULE = "src/features/ai/providerStream.ts";
const texts = Array.from({ length: CHUNKS }, (_, i) => `c${i} `);

// Both clocks read epoch milliseconds with sub-millisecond parts, so page and Node times compare.
const now = () => performance.timeOrigin + performance.now();

function figures(fake, arrivals) {
  const request = fake.requests.at(-1);
  // The head goes out before the first recorded write; each write is one text chunk.
  const writes = request.writes.slice(0, CHUNKS).map((write) => performance.timeOrigin + write.at);
  const delays = arrivals.map((at, i) => at - writes[i]).sort((a, b) => a - b);
  return {
    median: delays[Math.floor(delays.length / 2)],
    p99: delays[Math.floor(delays.length * 0.99)],
    totalMs: arrivals.at(-1) - (performance.timeOrigin + request.receivedAt),
  };
}

// Node's own fetch, splitting the event stream as simply as possible.
async function nodeFetchRound(fake) {
  const arrivals = [];
  const response = await fetch(`${fake.baseUrl}/chat/completions`, { method: "POST", headers: { "content-type": "application/json" }, body: "{}" });
  const decoder = new TextDecoder();
  let buffer = "";
  for await (const piece of response.body) {
    buffer += decoder.decode(piece, { stream: true });
    let cut;
    while ((cut = buffer.indexOf("\n\n")) >= 0) {
      const event = buffer.slice(0, cut);
      buffer = buffer.slice(cut + 2);
      const data = event.startsWith("data: ") ? event.slice(6) : "";
      if (data && data !== "[DONE]" && JSON.parse(data).choices?.[0]?.delta?.content) arrivals.push(now());
    }
  }
  return arrivals;
}

async function pageRound(app, fake) {
  return app.run(
    `const { streamOpenAICompatOnce } = window.__pageModules[args[0]];
     const arrivals = [];
     const stamp = () => performance.timeOrigin + performance.now();
     await streamOpenAICompatOnce(args[1], 'gpt-4o', 'sk-bench', [{ role: 'user', content: 'go' }], [], [], () => arrivals.push(stamp()));
     return arrivals;`,
    STREAM_MODULE, fake.baseUrl,
  );
}

const best = (rounds) => rounds.reduce((a, b) => (b.median < a.median ? b : a));
const show = (label, f) => `${label}: median ${f.median.toFixed(2)} ms, p99 ${f.p99.toFixed(2)} ms, total ${f.totalMs.toFixed(0)} ms`;

async function main() {
  const fake = await startFakeProvider();
  const display = await startDisplay();
  const profile = makeProfile();
  let app;
  try {
    app = await launchApp({ display: display.display, profile, binary: testAppBinary, env: { VANTREL_AI_BASE_OPENAI: fake.baseUrl } });
    await installPageModule(app, STREAM_MODULE);
    const page = [];
    const node = [];
    for (let round = 0; round < ROUNDS; round++) {
      fake.script({ events: textEvents(texts, { finishReason: null }), done: false, delayMs: CHUNK_GAP_MS });
      const pageArrivals = await pageRound(app, fake);
      if (pageArrivals.length !== CHUNKS) throw new Error(`the page saw ${pageArrivals.length} chunks`);
      page.push(figures(fake, pageArrivals));
      fake.script({ events: textEvents(texts, { finishReason: null }), done: false, delayMs: CHUNK_GAP_MS });
      const nodeArrivals = await nodeFetchRound(fake);
      if (nodeArrivals.length !== CHUNKS) throw new Error(`Node's fetch saw ${nodeArrivals.length} chunks`);
      node.push(figures(fake, nodeArrivals));
    }
    const ours = best(page);
    const reference = best(node);
    console.log(`${CHUNKS} event-stream chunks, one every ${CHUNK_GAP_MS} ms, provider write to text callback, best of ${ROUNDS}:`);
    console.log(show("  the client in the window (shell http module)", ours));
    console.log(show("  reference, Node's own fetch of the same stream", reference));
    console.log(`  median difference ${(ours.median - reference.median).toFixed(2)} ms (goal: within 2 ms); total ratio ${(ours.totalMs / reference.totalMs).toFixed(2)} (goal: within 1.2)`);
    console.log(`load average while it ran: ${loadavg().map((l) => l.toFixed(2)).join(" ")} (the machine is shared: figures are noisy)`);
  } finally {
    await app?.quit();
    profile.remove();
    await display.stop();
    await fake.close();
  }
}

await main();

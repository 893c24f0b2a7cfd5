// The assistant panel in the real window while a long answer streams in: a 20000-token markdown
// answer in 4000 event-stream chunks from the scripted provider on loopback, one every
// CHUNK_GAP_MS, into a conversation of ENTRIES entries and, in the same run, into an empty panel.
// For each: the longest frame of the page during the stream (gaps between animation frames) and
// the delay from a key typed into the composer (real X input through xdotool) to the frame that
// paints it, timed from the key event's own time stamp (the X event's). Beside each, the same
// panel with nothing streaming while keys are typed for IDLE_MS: the machine's own floor.
// Goals: no frame over 50 ms; key to paint median at most 16 ms.
// BEFORE=<path of another build's vantrel-test> measures that build too, alternating with this
// one for ROUNDS rounds (1 unless set): the machine is shared, so only figures of one run compare.
import { createRequire } from "node:module";
import { loadavg } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { makeProfile, repoRoot, startDisplay, testAppBinary } from "../../tests/e2e/harness.mjs";
import { windowInput } from "../../tests/e2e/window_input.mjs";
import { completionBody, startFakeProvider, textEvents } from "../../tests/fakes/fake_provider.mjs";
import { signedInApps } from "../signed_in_apps.mjs";

const TOKENS = 20000;
const CHUNKS = 4000;
const ENTRIES = Number(process.env.ENTRIES ?? 300);
const CHUNK_GAP_MS = Number(process.env.CHUNK_GAP_MS ?? 2);
const KEY_GAP_MS = Number(process.env.KEY_GAP_MS ?? 60);
const ROUNDS = Number(process.env.ROUNDS ?? 1);
const IDLE_MS = Number(process.env.IDLE_MS ?? 4000);
const FRAME_GOAL_MS = 50;
const KEY_GOAL_MS = 16;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Page and Node times compare as epoch milliseconds.
const epoch = () => performance.timeOrigin + performance.now();

// Markdown as a model writes it: headings, paragraphs, lists and code blocks, until it counts
// TOKENS tokens in the encoding the panel counts with.
function longAnswer() {
  const require = createRequire(join(repoRoot, "ui", "package.json"));
  const { Tiktoken } = require("js-tiktoken/lite");
  const encoder = new Tiktoken(require("js-tiktoken/ranks/cl100k_base"));
  const section = (i) => [
    `## Step ${i}: the ${["parser", "cache", "scheduler", "index", "socket"][i % 5]} module`,
    "",
    `The module reads its input once, keeps what it parsed in a map keyed by path, and answers later calls from there (section ${i}). A change on disk drops the entry, so the next call reads the file again.`,
    "",
    `- keep **the map** small: at most ${i * 10} entries`,
    "- drop an entry when its file changes",
    `- answer \`lookup(path)\` from the map when it is there`,
    "",
    "```ts",
    `export function lookup${i}(path: string): Entry | undefined {`,
    "  const known = cache.get(path);",
    "  if (known && known.mtime === statSync(path).mtimeMs) return known;",
    "  cache.delete(path);",
    "  return undefined;",
    "}",
    "```",
    "",
  ].join("\n");
  let text = "";
  for (let i = 1; encoder.encode(text).length < TOKENS; i++) text += section(i) + "\n";
  const tokens = encoder.encode(text);
  return encoder.decode(tokens.slice(0, TOKENS));
}

const chunksOf = (text) => Array.from({ length: CHUNKS }, (_, i) => text.slice(Math.floor((i * text.length) / CHUNKS), Math.floor(((i + 1) * text.length) / CHUNKS)));

// A conversation as the history stores it: questions and markdown replies, taking turns.
function seededConversation() {
  const messages = [];
  for (let i = 0; i < ENTRIES; i++) {
    if (i % 2 === 0) messages.push({ kind: "user", content: `Question ${i / 2}: why does the cache miss after a restart?` });
    else
      messages.push({
        kind: "assistant",
        id: `seed-${i}`,
        content: `The cache lives in memory, so a restart **starts it empty** (reply ${i}).\n\n- the first call reads the file\n- later calls hit the map\n\n\`\`\`ts\nconst entry = cache.get(path) ?? read(path);\n\`\`\``,
      });
  }
  const at = new Date().toISOString();
  return { id: "bench-long", title: "Long conversation", createdAt: at, updatedAt: at, messages };
}

const SEED = `
  const [record] = args;
  const opening = indexedDB.open('vantrel-ai-history', 1);
  opening.onupgradeneeded = () => opening.result.createObjectStore('conversations', { keyPath: 'id' });
  const db = await new Promise((resolve, reject) => { opening.onsuccess = () => resolve(opening.result); opening.onerror = () => reject(opening.error); });
  const transaction = db.transaction('conversations', 'readwrite');
  transaction.objectStore('conversations').put(record);
  await new Promise((resolve, reject) => { transaction.oncomplete = resolve; transaction.onerror = () => reject(transaction.error); });
  db.close();
  return true;`;

// Animation-frame gaps from now on, and for each composer key its event time and the frame
// that painted what it typed (the task after that frame's rendering).
const RECORD = `
  const textarea = document.querySelector('.ai-composer__input');
  const record = { origin: performance.timeOrigin, frames: [], keys: [], running: true };
  window.__panelBench = record;
  const frame = (at) => {
    record.frames.push(at);
    if (record.running) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const afterPaint = new MessageChannel();
  const painting = [];
  afterPaint.port1.onmessage = () => {
    const at = performance.now();
    for (const key of painting.splice(0)) key.painted = at;
  };
  record.stop = () => {
    record.running = false;
    textarea.removeEventListener('keydown', down, true);
    textarea.removeEventListener('input', typed, true);
  };
  const down = (event) => record.keys.push({ stamp: event.timeStamp, seen: performance.now(), painted: null });
  const typed = () => {
    const key = record.keys.at(-1);
    if (key) requestAnimationFrame(() => { painting.push(key); afterPaint.port2.postMessage(0); });
  };
  textarea.addEventListener('keydown', down, true);
  textarea.addEventListener('input', typed, true);
  return true;`;

const COLLECT = `
  const record = window.__panelBench;
  record.stop();
  return { origin: record.origin, frames: record.frames, keys: record.keys };`;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};

// Keys into the composer while `busy` holds: a letter, then its removal.
async function typeWhile(input, busy) {
  const sent = [];
  for (let i = 0; busy(); i++) {
    const start = epoch();
    input.keys(i % 2 === 0 ? "x" : "BackSpace");
    sent.push({ start, end: epoch() });
    await sleep(KEY_GAP_MS);
  }
  return sent;
}

// The frames and keys recorded since RECORD, once the page has taken every key sent (a key
// left over would land in the next case), with the frame gaps between `from` and `to`.
async function collect(app, sent, from, to) {
  await app.waitFor(`return window.__panelBench.keys.filter((key) => key.painted !== null).length >= ${sent.length};`, "the page to take every key", 120000);
  // A few frames more: the end of a turn renders too.
  await app.run("for (let i = 0; i < 10; i++) await new Promise((r) => requestAnimationFrame(r)); return true;");
  const page = await app.run(COLLECT);
  const frames = page.frames.map((at) => page.origin + at);
  const gaps = [];
  const allGaps = [];
  for (let i = 1; i < frames.length; i++) {
    const gap = frames[i] - frames[i - 1];
    allGaps.push(gap);
    if (frames[i] >= from && frames[i - 1] <= to) gaps.push(gap);
  }
  const painted = page.keys.filter((key) => key.painted !== null);
  return {
    gaps,
    turnLongest: Math.max(...allGaps),
    keyToPaint: painted.map((key) => key.painted - key.stamp),
    keySentToPaint: painted.length === sent.length ? painted.map((key, i) => page.origin + key.painted - sent[i].end) : [],
    keysSent: sent.length,
    keysPainted: painted.length,
    entries: await app.run("return document.querySelectorAll('.ai-msg').length;"),
  };
}

// The reference: the same panel with nothing streaming, for IDLE_MS.
async function idleOnce(app, input) {
  // A click gives the window and the composer the keyboard (the window manager focuses on click).
  input.clickAt(await input.screenPoint(".ai-composer__input"));
  await app.run(RECORD);
  const from = epoch();
  const sent = await typeWhile(input, () => epoch() < from + IDLE_MS);
  await app.fill(".ai-composer__input", "");
  return { streamMs: 0, chunks: 0, ...(await collect(app, sent, from, epoch())) };
}

async function streamOnce(app, input, fake, reply) {
  const route = (request) => (request.body?.stream ? reply : { body: completionBody("Bench") });
  fake.script(route, route, route);
  await app.fill(".ai-composer__input", "walk me through the modules");
  await app.run(RECORD);
  input.keys("Return");
  const before = fake.requests.length;
  await fake.waitForRequests(before + 1, 30000);
  const request = fake.requests[before];
  const sent = await typeWhile(input, () => request.endedAt === null);
  await app.waitFor("return !document.querySelector('.ai-composer__stop');", "the turn to end", 120000);
  const streamStart = performance.timeOrigin + request.writes[0].at;
  const streamEnd = performance.timeOrigin + request.endedAt;
  return { chunks: reply.events.length - 1, streamMs: streamEnd - streamStart, ...(await collect(app, sent, streamStart, streamEnd)) };
}

async function openPanel(app, input) {
  input.clickAt(await input.screenPoint(".workspace-tabs__ai"));
  await app.waitFor("return !!document.querySelector('.app-ai-shell.is-open .ai-composer');", "the panel with its composer", 30000);
}

async function openSeeded(app) {
  await app.click(".ai-header .ai-header__button:nth-last-child(2)");
  await app.waitFor(
    `const row = [...document.querySelectorAll('.ai-history__row')].find((r) => r.textContent.includes('Long conversation'));
     row?.querySelector('.ai-history__open').click();
     return !!row;`,
    "the long conversation in the history",
  );
  await app.waitFor(`return document.querySelectorAll('.ai-msg').length >= ${ENTRIES};`, `the ${ENTRIES} entries`, 30000);
}

async function measureBuild(apps, binary, display, fake, reply) {
  const profile = makeProfile();
  const app = await apps.launch({ display: display.display, profile, binary, env: { VANTREL_AI_BASE_OPENAI: fake.baseUrl } });
  const input = windowInput({ display, app });
  try {
    await app.command("POST", "/timeouts", { script: 300000 });
    await app.run("await window.api.aiKeys.set('openai', 'sk-bench'); return true;");
    await app.run(SEED, seededConversation());
    await openPanel(app, input);
    await app.click(".ai-header .ai-header__button:last-child");
    const emptyIdle = await idleOnce(app, input);
    const empty = await streamOnce(app, input, fake, reply);
    await openSeeded(app);
    const longIdle = await idleOnce(app, input);
    const long = await streamOnce(app, input, fake, reply);
    return { emptyIdle, empty, longIdle, long };
  } finally {
    await app.quit();
    profile.remove();
  }
}

const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(1)} ms` : "n/a");

function report(label, runs) {
  console.log(`\n== ${label}`);
  const kinds = [
    ["reference: empty panel, nothing streaming", (run) => run.emptyIdle],
    ["empty panel", (run) => run.empty],
    [`reference: conversation of ${ENTRIES} entries, nothing streaming`, (run) => run.longIdle],
    [`conversation of ${ENTRIES} entries`, (run) => run.long],
  ];
  for (const [name, pick] of kinds) {
    const cases = runs.map(pick);
    const gaps = cases.flatMap((c) => c.gaps);
    const keys = cases.flatMap((c) => c.keyToPaint);
    const sentKeys = cases.flatMap((c) => c.keySentToPaint);
    const longest = Math.max(...gaps);
    console.log(`  ${name} (${cases.map((c) => c.entries).join(", ")} entries shown at the end):`);
    if (cases[0].chunks) console.log(`    stream ${cases.map((c) => `${c.chunks} chunks in ${ms(c.streamMs)}`).join(", ")}`);
    console.log(`    longest frame ${cases[0].chunks ? "during the stream" : "while keys were typed"} ${ms(longest)} (goal <= ${FRAME_GOAL_MS} ms${longest > FRAME_GOAL_MS ? ", missed" : ""}); frames over 50 ms: ${gaps.filter((g) => g > 50).length}, over 33 ms: ${gaps.filter((g) => g > 33).length}, of ${gaps.length}; median frame ${ms(percentile(gaps, 0.5))}`);
    if (cases[0].chunks) console.log(`    longest frame of the whole turn, its end included: ${ms(Math.max(...cases.map((c) => c.turnLongest)))}`);
    const median = percentile(keys, 0.5);
    console.log(`    composer key to painted frame, from the key event's time: median ${ms(median)}, p99 ${ms(percentile(keys, 0.99))}, worst ${ms(Math.max(...keys))} over ${keys.length} keys (goal median <= ${KEY_GOAL_MS} ms${median > KEY_GOAL_MS ? ", missed" : ""})`);
    if (sentKeys.length) console.log(`      from xdotool's return, which comes 12 ms after the press (its delay before the release): median ${ms(percentile(sentKeys, 0.5))}, p99 ${ms(percentile(sentKeys, 0.99))}`);
    else console.log(`      keys sent ${cases.map((c) => c.keysSent).join(", ")}, painted ${cases.map((c) => c.keysPainted).join(", ")}`);
  }
}

async function main() {
  const answer = longAnswer();
  const reply = { events: textEvents(chunksOf(answer)), delayMs: CHUNK_GAP_MS };
  console.log(`ai_panel: a ${TOKENS}-token answer (${answer.length} characters) in ${reply.events.length - 1} chunks, one every ${CHUNK_GAP_MS} ms; a key every ${KEY_GAP_MS} ms`);
  const builds = [{ name: `this build (${testAppBinary})`, binary: testAppBinary }];
  if (process.env.BEFORE) builds.unshift({ name: `before (${process.env.BEFORE})`, binary: process.env.BEFORE });
  const fake = await startFakeProvider();
  // Giving the window the keyboard needs a window manager.
  const display = await startDisplay({ windowManager: true });
  const apps = signedInApps();
  try {
    const runs = builds.map(() => []);
    for (let round = 0; round < ROUNDS; round++)
      for (const [index, build] of builds.entries()) {
        console.error(`round ${round + 1}: ${build.name}`);
        runs[index].push(await measureBuild(apps, build.binary, display, fake, reply));
        report(`${build.name}, round ${round + 1}`, runs[index].slice(-1));
      }
    if (ROUNDS > 1) builds.forEach((build, index) => report(`${build.name}, all rounds`, runs[index]));
    console.log(`\nload average at the end: ${loadavg().map((l) => l.toFixed(2)).join(" ")} (the machine is shared: figures are noisy)`);
  } finally {
    await apps.stop();
    await display.stop();
    await fake.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

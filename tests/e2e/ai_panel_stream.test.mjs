// The assistant panel while a long markdown reply streams in from the scripted provider in many
// small pieces, in the real window: the list stays at the reply's end as it grows, and the
// finished reply draws exactly as the same reply opened again from the history.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { appForTests, testAppBinary } from "./harness.mjs";
import { windowInput } from "./window_input.mjs";
import { panelPage } from "./ai_panel_page.mjs";
import { completionBody, startFakeProvider, textEvents } from "../fakes/fake_provider.mjs";

let fake;
// A reply as a model writes it: headings, paragraphs, lists, code, a table, a quote.
const section = (i) =>
  [
    `## Step ${i}`,
    "",
    `The module reads its input once and keeps what it parsed (section ${i}); a **change** on disk drops the entry.`,
    "",
    `- keep the map small: at most ${i * 10} entries`,
    "- answer `lookup(path)` from the map",
    "",
    "```ts",
    `export const limit${i} = ${i * 10};`,
    "",
    "export function lookup(path: string) {",
    "  return cache.get(path);",
    "}",
    "```",
    "",
    i % 3 === 0 ? "| size | time |\n| - | - |\n| 1 | 2 |\n\n> measured once\n" : "1. then the next step",
    "",
  ].join("\n");
const reply = Array.from({ length: 24 }, (_, i) => section(i + 1)).join("\n");
// Uneven pieces that end inside words, marks and fences.
const pieces = [];
for (let at = 0, size = 3; at < reply.length; at += size, size = (size * 7) % 31 || 3) pieces.push(reply.slice(at, at + size));

before(async () => {
  fake = await startFakeProvider();
  const route = (request) => (request.body?.stream ? { events: textEvents(pieces), delayMs: 4 } : { body: completionBody("Stream check") });
  fake.script(route, route, route, route);
});
after(async () => {
  await fake?.close();
});

const env = appForTests({ windowManager: true, start: false });
const input = windowInput(env);
const app = () => env.app;
const { clickAt, send, turnEnded } = panelPage(env, input);

const replyHtml = () => app().run("return [...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.innerHTML ?? null;");

test("a long reply streamed in small pieces keeps the list at its end and draws as the same reply opened from the history", async () => {
  env.app = await env.launch({ binary: testAppBinary, env: { VANTREL_AI_BASE_OPENAI: fake.baseUrl } });
  await app().waitFor("return !!document.querySelector('.os-host-icon__card, .workspace-tabs__scroll');", "the workspace");
  await app().run("await window.api.aiKeys.set('openai', 'sk-e2e-stream'); return true;");
  await clickAt(".workspace-tabs__ai");
  await app().waitFor("return !!document.querySelector('.app-ai-shell.is-open .ai-composer');", "the panel with its composer");

  // At every frame while the reply grows: its length and how far the list's end is out of view.
  await app().run(`window.__follow = [];
    const watch = () => {
      const reply = [...document.querySelectorAll('[data-testid=ai-reply]')].at(-1);
      const list = document.querySelector('.ai-messages');
      if (reply && document.querySelector('.ai-msg__caret')) window.__follow.push({ length: reply.textContent.length, below: list.scrollHeight - list.scrollTop - list.clientHeight, height: list.clientHeight });
      if (!window.__followDone) requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
    return true;`);
  await send("walk me through the steps");
  await app().waitFor("return ([...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.textContent.length ?? 0) > 3000;", "the reply half-way");
  await env.app.screenshot("ai-panel-streaming");
  await turnEnded();
  await app().run("window.__followDone = true; return true;");
  const frames = await app().run("return window.__follow;");
  assert.ok(frames.length >= 10, `the reply grew over ${frames.length} frames`);
  // The list follows the end: it never shows less of the reply's end than the list holds.
  const behind = frames.filter((frame) => frame.below >= frame.height);
  assert.deepEqual(behind, [], "the reply's end stayed in view while it streamed");
  await app().waitFor("const list = document.querySelector('.ai-messages'); return list.scrollHeight - list.scrollTop - list.clientHeight <= 1;", "the list at the reply's end");
  await env.app.screenshot("ai-panel-streamed");

  const streamed = await replyHtml();
  assert.ok(streamed.includes("<h2>Step 24</h2>") && streamed.includes("<table>") && streamed.includes("<blockquote>"), "the reply's last heading, a table and a quote are drawn");
  // The same conversation again, drawn from its stored text in one go.
  await app().click(".ai-header .ai-header__button:last-child");
  await app().waitFor("return document.querySelectorAll('.ai-msg').length === 0;", "a new chat");
  await app().click(".ai-header .ai-header__button:nth-last-child(2)");
  await app().waitFor("const row = document.querySelector('.ai-history__row .ai-history__open'); row?.click(); return !!row;", "the stored conversation");
  await app().waitFor("return document.querySelectorAll('[data-testid=ai-reply]').length === 1;", "the stored reply");
  assert.equal(await replyHtml(), streamed);
});

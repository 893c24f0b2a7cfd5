// One assistant turn through window.api.aiRuntime in the real window, against the scripted
// provider on loopback: a TodoWrite call answered by the page, then text.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { appForTests, testAppBinary } from "./harness.mjs";
import { startFakeProvider, textEvents, toolCallEvents } from "../fakes/fake_provider.mjs";

const env = appForTests({ start: false });
let fake, app;
before(async () => {
  fake = await startFakeProvider();
  app = await env.launch({ binary: testAppBinary, env: { VANTREL_AI_BASE_OPENAI: fake.baseUrl, VANTREL_AI_BASE_OPENROUTER: fake.baseUrl } });
});
after(async () => {
  await fake?.close();
});

const todos = { todos: [{ content: "Restart nginx", status: "in_progress", activeForm: "Restarting nginx" }] };

// Starts a turn, answers every tool call the way a panel's runner would, and waits for the end.
const runTurn = `
  const [request, answer] = args;
  const events = [];
  let stop;
  const ended = new Promise((resolve) => {
    stop = window.api.aiRuntime.onEvent((event) => {
      events.push(event);
      if (event.type === 'tool_call') {
        void window.api.aiRuntime.resolveTool({ turnId: event.turnId, toolCallId: event.toolCall.toolCallId, output: answer });
      }
      if (event.type === 'turn_complete' || event.type === 'turn_error') resolve();
    });
  });
  const { turnId } = await window.api.aiRuntime.startTurn(request);
  await ended;
  stop();
  return { turnId, events };`;

test("a turn with a scripted TodoWrite call and then text sends its events in order and ends with turn_complete", async () => {
  await app.run("await window.api.aiKeys.set('openai', 'sk-e2e-turn-0123456789'); return true;");
  fake.script(
    { events: toolCallEvents([{ index: 0, id: "call-todo", name: "TodoWrite", arguments: JSON.stringify(todos) }]) },
    { events: textEvents(["Restarting ", "nginx now."]) },
  );
  const request = {
    conversationId: "conv-e2e",
    provider: "openai",
    modelId: "gpt-4o",
    chatMode: "agent",
    messages: [{ kind: "user", content: "restart nginx" }],
    system: "You are testing.",
    iterCap: 8,
    agentSessionId: "session-e2e",
    askFileSessionId: null,
    askRunCommandAvailable: false,
  };
  const { turnId, events } = await app.run(runTurn, request, "Todo list updated.");

  const shape = events.map((event) => (event.type === "status" ? `status:${event.status}:${event.detail ?? ""}` : event.type));
  assert.deepEqual(shape, [
    "status:starting:renderer_runtime",
    "status:running:openai/gpt-4o",
    "status:awaiting_tool:TodoWrite",
    "tool_call",
    "tool_result",
    "status:running:rate_limit",
    "assistant_chunk",
    "assistant_chunk",
    "turn_complete",
  ]);
  assert.ok(events.every((event) => event.turnId === turnId && event.conversationId === "conv-e2e"));
  const call = events.find((event) => event.type === "tool_call");
  assert.deepEqual(call.toolCall, { turnId, toolCallId: "call-todo", name: "TodoWrite", input: todos });
  const result = events.at(-1).result;
  assert.equal(result.text, "Restarting nginx now.");
  assert.equal(result.stopReason, "completed");
  assert.equal(result.iterationsUsed, 2);
  assert.deepEqual(
    result.appendedMessages.map((message) => message.role),
    ["assistant", "tool", "assistant"],
  );

  assert.equal(fake.requests.length, 2);
  const [first, second] = fake.requests;
  assert.equal(first.headers.authorization, "Bearer sk-e2e-turn-0123456789");
  assert.deepEqual(first.body.messages, [
    { role: "system", content: "You are testing." },
    { role: "user", content: "restart nginx" },
  ]);
  assert.equal(first.body.tools.length, 43);
  assert.deepEqual(second.body.messages.at(-1), { role: "tool", tool_call_id: "call-todo", content: "Todo list updated." });
});

test("a turn without a key ends with the no-key text and reaches no provider", async () => {
  fake.requests.length = 0;
  const request = {
    provider: "openrouter",
    modelId: "openai/gpt-4o",
    chatMode: "chat",
    messages: [{ kind: "user", content: "hello" }],
    system: null,
    iterCap: 8,
    agentSessionId: null,
    askFileSessionId: null,
    askRunCommandAvailable: false,
  };
  const { events } = await app.run(runTurn, request, "");
  assert.deepEqual(events.at(-1).type, "turn_error");
  assert.equal(events.at(-1).error, "No API key configured for openrouter.");
  assert.equal(fake.requests.length, 0);
});

// What the assistant keeps across restarts of the real window: provider keys in the backend's
// secret store (never in the page's storage), and the conversation history in the page's
// IndexedDB, whose room this file measures beside local storage's.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { appForTests, makeProfile } from "./harness.mjs";
import { installPageModule } from "./page_module.mjs";

const env = appForTests({ start: false });

// Starts the app on `profile`, runs `step` with it and quits it, whatever happens.
async function withApp(profile, step) {
  const app = await env.launch({ profile });
  try {
    return await step(app);
  } finally {
    await app.quit();
  }
}

const localStorageText = `return Object.keys(localStorage).map((k) => k + '=' + localStorage.getItem(k)).join('\\n');`;

test("a provider key set through window.api.aiKeys is returned after a restart and is never in the page's storage", async () => {
  const profile = makeProfile();
  const key = "sk-e2e-restart-0123456789abcdef";
  try {
    await withApp(profile, async (app) => {
      await app.run("await window.api.aiKeys.set('openai', args[0]); await window.api.aiKeys.set('anthropic', 'sk-ant-other-key-000000'); return true;", key);
      assert.ok(!(await app.run(localStorageText)).includes(key));
    });
    const secrets = readFileSync(join(profile.dataHome, "com.vantrel.app", "secrets.enc"));
    assert.ok(!secrets.includes(Buffer.from(key)), "the key is stored encrypted");
    await withApp(profile, async (app) => {
      const read = await app.run("return [await window.api.aiKeys.get('openai'), await window.api.aiKeys.get('anthropic'), await window.api.aiKeys.get('openrouter')];");
      assert.deepEqual(read, [key, "sk-ant-other-key-000000", null]);
      assert.ok(!(await app.run(localStorageText)).includes(key));
    });
  } finally {
    profile.remove();
  }
});

const historyModules = ["src/features/ai/conversationHistory.ts", "src/features/ai/historyDatabase.ts"];
const history = `const { ConversationHistory } = window.__pageModules['${historyModules[0]}'];
  const { openConversationDatabase } = window.__pageModules['${historyModules[1]}'];
  const history = new ConversationHistory(await openConversationDatabase());`;

test("a conversation written by the model code survives a restart", async () => {
  const profile = makeProfile();
  const conversation = {
    id: "conv-e2e-1",
    title: "Why is nginx down?",
    createdAt: "2026-12-16T10:00:00.000Z",
    updatedAt: "2026-12-16T10:05:00.000Z",
    messages: [
      { id: "m1", kind: "user", content: "Why is nginx down? Grüße" },
      { id: "m2", kind: "assistant", content: "Checking.", toolCalls: [{ id: "c1", name: "run_command", input: { command: "systemctl status nginx" } }] },
      { id: "m3", kind: "tool", command: "systemctl status nginx", output: "inactive (dead)\n".repeat(500), status: "approved", toolCallId: "c1" },
    ],
  };
  try {
    await withApp(profile, async (app) => {
      for (const path of historyModules) await installPageModule(app, path);
      const outcome = await app.run(`${history} return history.write([args[0]]);`, conversation);
      assert.deepEqual(outcome, { dropped: [] });
    });
    await withApp(profile, async (app) => {
      for (const path of historyModules) await installPageModule(app, path);
      assert.deepEqual(await app.run(`${history} return history.read();`), [conversation]);
    });
  } finally {
    profile.remove();
  }
});

test("the room of local storage and of IndexedDB, measured in the real window", async () => {
  const profile = makeProfile();
  try {
    await withApp(profile, async (app) => {
      const localChars = await app.run(`
        const probe = 'vantrel.e2e.probe';
        let low = 0, high = 64 * 1024 * 1024;
        while (high - low > 4096) {
          const mid = Math.floor((low + high) / 2);
          try { localStorage.setItem(probe, 'x'.repeat(mid)); low = mid; } catch { high = mid; }
        }
        localStorage.removeItem(probe);
        return low;`);
      for (const path of historyModules) await installPageModule(app, path);
      // A full history of long conversations: 100 of 300 entries of 1 KB each.
      const started = Date.now();
      const outcome = await app.run(`${history}
        const entry = (i) => ({ id: 'm' + i, kind: i % 3 === 2 ? 'tool' : 'user', content: 'q'.repeat(1024), command: 'ls', output: 'o'.repeat(1024), status: 'approved' });
        const list = Array.from({ length: 100 }, (_, c) => ({ id: 'c' + c, title: 'chat ' + c, createdAt: '', updatedAt: String(1000 - c), messages: Array.from({ length: 300 }, (_, i) => entry(i)) }));
        const written = await history.write(list);
        const back = await new (window.__pageModules['${historyModules[0]}'].ConversationHistory)(await window.__pageModules['${historyModules[1]}'].openConversationDatabase()).read();
        return { dropped: written.dropped.length, read: back.length, chars: JSON.stringify(list).length };`);
      const seconds = (Date.now() - started) / 1000;
      // The worst case a history may reach: 100 conversations of 300 entries, each tool output trimmed to 50000 characters.
      const worstCase = 100 * 300 * 50000;
      console.log(`local storage takes ${localChars} characters for one key; the history's worst case is ${worstCase} characters`);
      console.log(`IndexedDB took a history of ${outcome.chars} characters (100 x 300 entries) in ${seconds.toFixed(1)} s and read all ${outcome.read} conversations back`);
      assert.ok(localChars < worstCase);
      assert.deepEqual([outcome.dropped, outcome.read], [0, 100]);
    });
  } finally {
    profile.remove();
  }
});

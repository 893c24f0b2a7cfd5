// Pane headers dragged by a person's pointer (real X input): onto another pane's body it splits
// by zone, onto its header it swaps, onto Detach it takes the pane out of the split. Many drags in
// a row must leave the page alive with every tab in place.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appForTests } from "./harness.mjs";
import { windowInput } from "./window_input.mjs";
import { openLocalTerminal } from "./terminal_panes.mjs";

const env = appForTests({ windowManager: true });
const { screenPoint, drag } = windowInput(env);

const shownPanes = () =>
  env.app.run(`return [...document.querySelectorAll('.workspace-layer.is-active .workspace-split__pane [data-pane-host]')].map((p) => p.dataset.paneHost);`);
const splitClass = () =>
  env.app.run(`const s = document.querySelector('.workspace-layer.is-active .workspace-split'); return s ? [...s.classList].find((c) => c.startsWith('workspace-split--')) : null;`);
const tabIds = () => env.app.run(`return [...document.querySelectorAll('.workspace-tab-cluster[data-pane-id]')].map((t) => t.dataset.paneId);`);
const header = (paneId) => `[data-pane-host="${paneId}"] .pane-chrome__identity`;
const body = (paneId) => `[data-pane-host="${paneId}"] .pane-chrome__body`;

async function waitForLayout(expected, what) {
  await env.app.waitFor(`return JSON.stringify([...document.querySelectorAll('.workspace-layer.is-active .workspace-split__pane [data-pane-host]')].map((p) => p.dataset.paneHost)) === ${JSON.stringify(JSON.stringify(expected))};`, what, 10000).catch(async (error) => {
    throw new Error(`${error.message}; shown: ${JSON.stringify(await shownPanes())}`);
  });
  // The drag is over once no pane is marked as dragged.
  await env.app.waitFor(`return !document.querySelector('.pane-chrome--drag-source, .pane-drop-overlay');`, "the drag to end", 5000);
}

async function openPane() {
  const before = await tabIds();
  await openLocalTerminal(env.app);
  const id = await env.app.waitFor(`const ids = [...document.querySelectorAll('.workspace-tab-cluster[data-pane-id]')].map((t) => t.dataset.paneId); return ids.find((i) => i !== "vantrel-home" && !${JSON.stringify(before)}.includes(i)) ?? null;`, "the new tab");
  await env.app.waitFor(`return document.querySelector('[data-pane-host="${id}"] .pane-chrome__toolbar')?.dataset.connected === 'true';`, "the pane to connect");
  return id;
}

test("twenty header drags in a row split, move, swap and detach panes, and the page lives on", async () => {
  const a = await openPane();
  const b = await openPane();
  await env.app.click(`[data-pane-id="${a}"] .workspace-tab`);
  await drag(await screenPoint(`[data-pane-id="${b}"] .workspace-tab`), await screenPoint(body(a), 0.9, 0.5));
  await waitForLayout([a, b], "the first split by a tab drag");
  const tabsBefore = await tabIds();

  // Each step: whose header goes where, and the split it leaves (starting from a | b).
  const steps = [
    { what: "b onto a's left edge", from: b, to: () => screenPoint(body(a), 0.1, 0.5), layout: [b, a], split: "workspace-split--row" },
    { what: "b onto a's bottom edge", from: b, to: () => screenPoint(body(a), 0.5, 0.9), layout: [a, b], split: "workspace-split--col" },
    { what: "a onto b's header", from: a, to: () => screenPoint(header(b), 0.5, 0.5), layout: [b, a], split: "workspace-split--col" },
    { what: "a onto b's right edge", from: a, to: () => screenPoint(body(b), 0.9, 0.5), layout: [b, a], split: "workspace-split--row" },
    { what: "a onto Detach", from: a, to: () => env.app.waitFor(`return !!document.querySelector('.workspace-tabs__detach-drop');`, "the Detach zone", 5000).then(() => screenPoint(".workspace-tabs__detach-drop")), layout: [], split: null },
  ];
  for (let drags = 1; drags <= 20; drags += 1) {
    const step = steps[(drags - 1) % steps.length];
    await drag(await screenPoint(header(step.from), 0.3, 0.5), step.to);
    await waitForLayout(step.layout, `${step.what} (drag ${drags})`);
    assert.equal(await splitClass(), step.split, step.what);
    if (step.layout.length === 0) {
      // Back to a | b for the next round, by the tab as at the start.
      await env.app.click(`[data-pane-id="${a}"] .workspace-tab`);
      await drag(await screenPoint(`[data-pane-id="${b}"] .workspace-tab`), await screenPoint(body(a), 0.9, 0.5));
      await waitForLayout([a, b], "the split again");
    }
  }
  assert.deepEqual(await tabIds(), tabsBefore, "every tab is still there");
  for (const id of [a, b]) assert.equal(await env.app.run(`return document.querySelector('[data-pane-host="${id}"] .pane-chrome__toolbar').dataset.connected;`), "true");
  await env.app.screenshot("pane-drag-after-twenty");
});

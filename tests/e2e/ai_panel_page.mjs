import { builtInLocalHost, testAppBinary } from "./harness.mjs";
import { e2ePassword, e2eUser } from "./sshd.mjs";

// Starts the window on a new profile holding the fixture host (its password saved) beside this
// machine's, the assistant pointed at the fake provider with an OpenAI key saved; answers the profile.
export async function launchWithFixtureHost(env, { sshdPort, providerUrl, key }) {
  const profile = env.newProfile();
  profile.writeHosts([builtInLocalHost, { id: "e2e-host", name: "fixture", hostname: "127.0.0.1", port: sshdPort, username: e2eUser, authType: "password" }]);
  env.app = await env.launch({ profile, binary: testAppBinary, env: { VANTREL_AI_BASE_OPENAI: providerUrl } });
  await env.app.waitFor("return !!document.querySelector('.os-host-icon__card, .workspace-tabs__scroll');", "the workspace");
  await env.app.invoke("creds_set", { id: "e2e-host", cred: { password: e2ePassword } });
  await env.app.run(`await window.api.aiKeys.set('openai', ${JSON.stringify(key)}); return true;`);
  return profile;
}

// How a person drives the assistant panel of the real window: its key, buttons clicked where
// they are drawn, the composer and the mode menu. `input` is the window's windowInput.
export function panelPage(env, input) {
  const app = () => env.app;

  const panelShown = (shown) => app().waitFor(`return ${shown ? "" : "!"}document.querySelector('.app-ai-shell.is-open .ai-chat-panel');`, `the panel to ${shown ? "open" : "close"}`);

  async function togglePanel(shown) {
    input.activateWindow();
    input.keys("ctrl+alt+a");
    await panelShown(shown);
  }

  // Clicks the enabled button whose text is `text` inside `within`, where it is drawn.
  async function clickButton(text, within) {
    const selector = await app().waitFor(
      `const button = [...document.querySelectorAll(${JSON.stringify(`${within} button`)})].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled);
       if (!button) return null;
       button.scrollIntoView({ block: 'center' });
       button.dataset.e2eTarget = 'target';
       return '[data-e2e-target="target"]';`,
      `a button "${text}" in ${within}`,
    );
    input.clickAt(await input.screenPoint(selector));
    await app().run("document.querySelectorAll('[data-e2e-target]').forEach((b) => delete b.dataset.e2eTarget); return true;");
  }

  // Clicks the element where it is drawn.
  async function clickAt(selector) {
    await app().waitFor(`const e = document.querySelector(${JSON.stringify(selector)}); if (!e) return false; e.scrollIntoView({ block: 'center' }); return true;`, selector);
    input.clickAt(await input.screenPoint(selector));
  }

  async function send(text) {
    await input.typeInto(".ai-composer__input", text);
    input.keys("Return");
  }

  const turnEnded = () => app().waitFor("return !!document.querySelector('.ai-composer') && !document.querySelector('.ai-composer__stop');", "the turn to end");

  async function chooseAgentMode() {
    await clickAt(".ai-mode__button");
    await clickAt(".ai-mode__menu [role=menuitem]:nth-child(2)");
    await app().waitFor("return document.querySelector('.ai-mode__button')?.textContent.includes('Agent');", "agent mode");
  }

  return { panelShown, togglePanel, clickButton, clickAt, send, turnEnded, chooseAgentMode };
}

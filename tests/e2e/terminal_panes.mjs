// How a person opens terminal panes in the window: back to the Home tab, then a host's card on
// the home screen, which opens the host in a new tab.

const HOME_TAB = '[data-pane-id="vantrel-home"] .workspace-tab';
const HOST_CARDS = '.os-hosts-grid[aria-label="Hosts"] > .os-host-icon';

// Clicks the card of the first host on the home screen that `match` (run in the page on the
// card's name and second line) accepts.
async function openFromHome(app, match, what) {
  await app.waitFor(`return !!document.querySelector(${JSON.stringify(HOME_TAB)});`, "the Home tab");
  await app.click(HOME_TAB);
  const index = await app.waitFor(
    `const items = [...document.querySelectorAll(${JSON.stringify(HOST_CARDS)})];
     const found = items.findIndex((item) => (${match})(item.querySelector('.os-host-icon__name')?.textContent ?? '', item.querySelector('.os-host-icon__host')?.textContent ?? ''));
     const card = items[found]?.querySelector('.os-host-icon__card[role="button"]');
     return card && card.offsetParent !== null ? found + 1 : null;`,
    what,
  );
  await app.click(`${HOST_CARDS}:nth-child(${index}) .os-host-icon__card`);
}

// Opens a tab with a terminal on the host of that name.
export async function openHostTab(app, name) {
  await openFromHome(app, `(hostName) => hostName === ${JSON.stringify(name)}`, `${name}'s card on the home screen`);
}

// Opens a tab with a terminal on that host and waits for the remote prompt on its screen.
export async function openHostTabAtPrompt(app, name) {
  await openHostTab(app, name);
  await app.waitFor(
    "return [...document.querySelectorAll('.terminal-panel-host .xterm-rows > div')].some((r) => /\\$\\s*$/.test(r.textContent.replace(/\\u00a0/g, ' ')));",
    "the remote prompt",
  );
}

// Opens a tab with a local shell, from the host that stands for this machine.
export async function openLocalTerminal(app) {
  await openFromHome(app, `(_, line) => line === 'localhost'`, "the local host's card on the home screen");
}

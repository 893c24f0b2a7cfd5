// How a person opens terminal panes in the window: back to the Home tab, then a host from its
// host list, which opens the host in a new tab.

const HOME_TAB = '[data-pane-id="vantrel-home"] .workspace-tab';

// Clicks the open button of the first host on Home's list that `match` (run in the page on the
// item's name and meta texts) accepts.
async function openFromHome(app, match, what) {
  await app.waitFor(`return !!document.querySelector(${JSON.stringify(HOME_TAB)});`, "the Home tab");
  await app.click(HOME_TAB);
  const index = await app.waitFor(
    `const items = [...document.querySelectorAll('.home-hosts__item')];
     const found = items.findIndex((item) => (${match})(item.querySelector('.home-hosts__name')?.textContent ?? '', item.querySelector('.home-hosts__meta')?.textContent ?? ''));
     const open = items[found]?.querySelector('.home-hosts__open');
     return open && open.offsetParent !== null ? found + 1 : null;`,
    what,
  );
  await app.click(`.home-hosts__item:nth-child(${index}) .home-hosts__open`);
}

// Opens a tab with a terminal on the host of that name.
export async function openHostTab(app, name) {
  await openFromHome(app, `(hostName) => hostName === ${JSON.stringify(name)}`, `${name} on Home's host list`);
}

// Opens a tab with a local shell, from the host that stands for this machine.
export async function openLocalTerminal(app) {
  await openFromHome(app, `(_, meta) => meta === 'local shell'`, "the local host on Home's host list");
}

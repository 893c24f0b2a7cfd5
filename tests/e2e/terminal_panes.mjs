// How a person opens terminal panes in the window: from the home screen's host cards, or with the
// home screen's "open terminal" request for a local shell.

// Opens a tab on the host from its card on the home screen, going back to Home first.
export async function openHostTab(app, name) {
  const card = `[aria-label="Connect to ${name}"]`;
  // Until the card is shown and on top (the point at its centre hits it), ask for the Home tab.
  await app.waitFor(
    `const card = document.querySelector(${JSON.stringify(card)});
     const box = card?.getBoundingClientRect();
     if (box && box.width > 0 && card.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2))) return true;
     [...document.querySelectorAll('[role=tablist] [role=tab]')].find((tab) => tab.textContent.includes('Home'))?.click();
     return false;`,
    `the card of ${name}`,
  );
  await app.click(card);
}

export async function openLocalTerminal(app) {
  await app.run("window.dispatchEvent(new CustomEvent('vantrel:home:open-terminal')); return true;");
}

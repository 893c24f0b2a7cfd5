// The composer's "+" menu, image paste and the image chooser in the real window, used as a person
// would (clicks and keys through the X server, the toolkit's own file chooser, a clipboard owned by
// another program), against the scripted provider on loopback and the fixture sshd.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests, artifactsDir as artifacts, testAppBinary, waitFor, xdotool } from "./harness.mjs";
import { startSshd, e2eUser } from "./sshd.mjs";
import { openHostTabAtPrompt } from "./terminal_panes.mjs";
import { windowInput } from "./window_input.mjs";
import { launchWithFixtureHost } from "./ai_panel_page.mjs";
import { startFakeProvider, textEvents, completionBody } from "../fakes/fake_provider.mjs";

const KEY = "sk-e2e-attach-3b7e20";
let fake, sshd, scratch, clipboardOwner, profile, plainApp, folder;
const route = (request) => (request.body?.stream ? { events: textEvents(["Seen."]) } : { body: completionBody("Attachment check") });

before(async () => {
  sshd = await startSshd();
  // The fixture's user reads the notes file here: the sshd runs on this machine.
  scratch = mkdtempSync(join(tmpdir(), "vantrel-ai-attach-"));
  chmodSync(scratch, 0o755);
  execFileSync("convert", ["-size", "6x4", "xc:#2060c0", join(scratch, "chosen.png")]);
  execFileSync("convert", ["-size", "3x5", "xc:#c03020", join(scratch, "copied.png")]);
  execFileSync("convert", ["-size", "5x5", "xc:#20a040", join(scratch, "picked.png")]);
  writeFileSync(join(scratch, "notes.txt"), "release on friday\n");
  fake = await startFakeProvider();
  fake.script(...Array.from({ length: 20 }, () => route));
});
after(async () => {
  clipboardOwner?.kill("SIGTERM");
  plainApp?.kill("SIGTERM");
  await fake?.close();
  await sshd?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const env = appForTests({ windowManager: true, start: false });
const input = windowInput(env);
const app = () => env.app;
const d = () => env.display.display;
const home = execFileSync("getent", ["passwd", e2eUser]).toString().split(":")[5];

async function launch() {
  profile = await launchWithFixtureHost(env, { sshdPort: sshd.port, providerUrl: fake.baseUrl, key: KEY });
}

async function togglePanel(shown) {
  input.activateWindow();
  input.keys("ctrl+alt+a");
  await app().waitFor(`return ${shown ? "" : "!"}document.querySelector('.app-ai-shell.is-open .ai-chat-panel');`, `the panel to ${shown ? "open" : "close"}`);
  if (shown) await app().waitFor("return !!document.querySelector('.ai-composer__input');", "the composer");
}

// Clicks the element where it is drawn.
async function clickAt(selector) {
  await app().waitFor(`const e = document.querySelector(${JSON.stringify(selector)}); if (!e || e.disabled) return false; e.scrollIntoView({ block: 'center' }); return true;`, selector);
  input.clickAt(await input.screenPoint(selector));
}

// Clicks the menu item whose text is `text`, where it is drawn.
async function clickItem(text) {
  await app().waitFor(
    `const item = [...document.querySelectorAll('.ai-context__menu [role=menuitem]')].find((b) => b.textContent === ${JSON.stringify(text)} && !b.disabled);
     if (!item) return false;
     item.dataset.e2eTarget = 'item';
     return true;`,
    `the item "${text}"`,
  );
  await clickAt('[data-e2e-target="item"]');
  await app().run("document.querySelectorAll('[data-e2e-target]').forEach((e) => delete e.dataset.e2eTarget); return true;");
}

async function openMenu() {
  await clickAt(".ai-context__button");
  await app().waitFor("return !!document.querySelector('.ai-context__menu');", "the menu");
}

const menuClosed = () => app().waitFor("return !document.querySelector('.ai-context__menu');", "the menu to close");

// Every text the menu's items and Load show from now on, however briefly.
const watchMenuTexts = () =>
  app().run(`window.__menuTexts = new Set();
    window.__menuWatch?.disconnect();
    const note = () => document.querySelectorAll('.ai-context__menu button').forEach((b) => window.__menuTexts.add(b.textContent));
    window.__menuWatch = new MutationObserver(note);
    window.__menuWatch.observe(document.querySelector('.ai-composer'), { childList: true, subtree: true, characterData: true });
    return true;`);
const menuTextsSeen = () => app().run("return [...window.__menuTexts];");

// Waits for `count` chips; a failure on the error line ends the wait with its text.
async function chipCount(count, what) {
  const outcome = await app().waitFor(
    `const error = document.querySelector('.ai-error')?.textContent;
     if (error) return { error };
     return document.querySelectorAll('.ai-composer__chips .ai-chip').length === ${count} ? { ok: true } : null;`,
    what,
  );
  assert.deepEqual(outcome, { ok: true });
}

// Each chip's text, a context chip's after its drawn sign ("folder:" or "file:").
const chips = () =>
  app().run(`return [...document.querySelectorAll('.ai-composer__chips .ai-chip')].map((chip) => {
    const sign = chip.querySelector('.ai-chip__sign')?.getAttribute('data-sign');
    return (sign ? sign + ': ' : '') + chip.textContent.replace(/×$/, '').trim();
  });`);
const meta = () => app().run("return document.querySelector('.ai-composer__meta')?.textContent ?? '';");

// Chooses files in the menu's image chooser. Under automation the web view shows no file
// chooser of its own: the driver hands the input its files, as the chooser would.
async function chooseFiles(...paths) {
  const element = await app().command("POST", "/element", { using: "css selector", value: ".ai-context__menu input[type=file]" });
  await app().command("POST", `/element/${Object.values(element)[0]}/value`, { text: paths.join("\n") });
}

test('"+" shows "Add context"; an image chosen in its chooser becomes a chip', async () => {
  await launch();
  await openHostTabAtPrompt(app(), "fixture");
  // The terminal pane alone is the context source: the menu reads over its connection.
  await togglePanel(true);
  await openMenu();
  assert.deepEqual(
    await app().run("return [...document.querySelectorAll('.ai-context__menu [role=menuitem]')].map((b) => b.textContent);"),
    ["Attach image", "Current directory", "Active file in editor"],
  );
  assert.equal(await app().run("return document.querySelector('.ai-context__path button').disabled;"), true);
  await app().screenshot("ai-context-menu");

  await watchMenuTexts();
  await chooseFiles(join(scratch, "chosen.png"));
  await app().waitFor("return document.querySelectorAll('.ai-composer__chips .ai-chip img').length === 1;", "the image's chip");
  assert.deepEqual(await chips(), ["chosen.png"]);
  assert.match(await meta(), / · 1 image$/);
  await menuClosed();
  assert.ok((await menuTextsSeen()).includes("✓ Image attached"), "the item confirmed the image");
});

test("an image another program copied is pasted into the composer as a second chip", async () => {
  clipboardOwner = spawn("xclip", ["-selection", "clipboard", "-t", "image/png", "-i", join(scratch, "copied.png")], { env: { ...process.env, DISPLAY: d() }, stdio: "ignore" });
  await waitFor(() => execFileSync("xclip", ["-selection", "clipboard", "-t", "TARGETS", "-o"], { env: { ...process.env, DISPLAY: d() }, stdio: ["ignore", "pipe", "ignore"] }).toString().includes("image/png"), "the copied image on the clipboard");
  await clickAt(".ai-composer__input");
  input.activateWindow();
  input.keys("ctrl+v");
  await app().waitFor("return document.querySelectorAll('.ai-composer__chips .ai-chip img').length === 2;", "the pasted image's chip");
  const [, pasted] = await chips();
  assert.match(pasted, /^image-\d+\.png$/);
  assert.match(await meta(), / · 2 images$/);
  assert.equal(await app().run("return document.querySelector('.ai-composer__input').value;"), "");
});

test('"Current directory" and the path field add context chips, each confirmed before the menu closes', async () => {
  await openMenu();
  await watchMenuTexts();
  await clickItem("Current directory");
  await chipCount(3, "the directory's chip");
  await menuClosed();
  assert.ok((await menuTextsSeen()).includes("✓ Directory added"));

  const notes = join(scratch, "notes.txt");
  await openMenu();
  await watchMenuTexts();
  await input.typeInto(".ai-context__path input", notes);
  await clickAt(".ai-context__path button");
  await chipCount(4, "the file's chip");
  await menuClosed();
  assert.ok((await menuTextsSeen()).includes("✓"));
  // The terminal's folder, or "/" while the pane has not said where it is.
  const shown = await chips();
  folder = shown[2].replace(/^folder: /, "");
  assert.ok([home, "/"].includes(folder), shown[2]);
  assert.deepEqual(shown.slice(3), [`file: ${notes}`]);

  // A folder typed into the field comes as its listing.
  await openMenu();
  await input.typeInto(".ai-context__path input", scratch);
  await clickAt(".ai-context__path button");
  await chipCount(5, "the typed folder's chip");
  await menuClosed();
  assert.equal((await chips())[4], `folder: ${scratch}`);
  await app().screenshot("ai-composer-chips");
});

test("the message carries both images as image_url parts and the context ahead of the text", async () => {
  await clickAt(".ai-composer__input");
  input.typeText("What do these show?");
  input.keys("Return");
  await app().waitFor("return [...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.textContent === 'Seen.';", "the reply");
  const request = fake.requests.find((entry) => entry.body?.stream);
  const content = request.body.messages.at(-1).content;
  assert.ok(Array.isArray(content), `the user entry has parts: ${JSON.stringify(content).slice(0, 200)}`);
  const images = content.filter((part) => part.type === "image_url").map((part) => part.image_url.url);
  assert.equal(images.length, 2);
  assert.equal(images[0], `data:image/png;base64,${readFileSync(join(scratch, "chosen.png")).toString("base64")}`);
  assert.match(images[1], /^data:image\/png;base64,iVBORw0KGgo/);
  const text = content.find((part) => part.type === "text").text;
  assert.ok(text.includes(`<directory path="${folder}">`), text);
  assert.ok(text.includes(`<file path="${join(scratch, "notes.txt")}">\nrelease on friday\n`), text);
  assert.ok(text.endsWith("What do these show?"), text);
  // A sent message leaves the composer empty.
  assert.deepEqual(await chips(), []);
});

// The app's window on the display and where it is.
function appWindow() {
  const id = xdotool(d(), "search", "--onlyvisible", "--class", "vantrel").split("\n").find((w) => !/Geometry: 1x1$/m.test(xdotool(d(), "getwindowgeometry", w)));
  const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(xdotool(d(), "getwindowgeometry", id));
  return { id, x: Number(x), y: Number(y) };
}

// A click that does not wait for the pointer to move: it may be there already.
const clickOnScreen = (point) => xdotool(d(), "mousemove", String(point.x), String(point.y), "click", "1");

// The pixels of a screen spot, to know a drawing again without the page's help.
const pixels = (point, size = 14) =>
  execFileSync("import", ["-window", "root", "-crop", `${size}x${size}+${point.x - size / 2}+${point.y - size / 2}`, "-depth", "8", "rgb:-"], { env: { ...process.env, DISPLAY: d() } });

test("in a window not under automation, \"Attach image\" opens the toolkit's file chooser, and the image chosen there goes out with the message", async () => {
  // Where the window draws the sidebar's toggle, the "+", the first item and the input, and how they look.
  xdotool(d(), "mousemove", "0", "0");
  await app().run("document.activeElement?.blur(); return true;");
  const points = {};
  for (const [name, selector] of [["menu", ".workspace-tabs__sidebar-toggle"], ["plus", ".ai-context__button"], ["input", ".ai-composer__input"]]) {
    points[name] = await input.screenPoint(selector);
  }
  const looks = { menu: pixels(points.menu), plus: pixels(points.plus), input: pixels(points.input) };
  await openMenu();
  points.attach = await input.screenPoint(".ai-context__menu [role=menuitem]");
  const before = appWindow();
  // Closed from the page, as its close control does: ending the driver's session alone did not
  // always end the app on a loaded machine.
  await app().closeWindow();
  await waitFor(() => { try { xdotool(d(), "search", "--onlyvisible", "--class", "vantrel"); return false; } catch { return true; } }, "the automated window to close", 60000);

  // The same profile in a window of its own: the web view shows its file chooser there.
  plainApp = spawn(testAppBinary, [], { env: { ...process.env, DISPLAY: d(), HOME: profile.home, XDG_DATA_HOME: profile.dataHome, VANTREL_AI_BASE_OPENAI: fake.baseUrl }, stdio: "ignore" });
  const window = await waitFor(() => appWindow(), "the window");
  const at = (point) => ({ x: point.x - before.x + window.x, y: point.y - before.y + window.y });
  await waitFor(() => pixels(at(points.menu)).equals(looks.menu), "the tab bar drawn");
  xdotool(d(), "windowactivate", "--sync", window.id);
  input.keys("ctrl+alt+a");
  await waitFor(() => pixels(at(points.plus)).equals(looks.plus), "the panel's \"+\"");
  clickOnScreen(at(points.plus));
  const chooser = await waitFor(() => {
    clickOnScreen(at(points.attach));
    return xdotool(d(), "search", "--sync", "--onlyvisible", "--name", "^Select Files$").split("\n")[0];
  }, "the file chooser");
  execFileSync("import", ["-window", "root", join(artifacts, "ai-image-chooser.png")], { env: { ...process.env, DISPLAY: d() } });
  xdotool(d(), "windowactivate", "--sync", chooser);
  input.keys("ctrl+l");
  input.typeText(join(scratch, "picked.png"));
  // The first Return may only close the entry's completion list. Another goes to the chooser
  // only once the last one has had long enough to close it, so that none reaches the composer.
  const chooserOpen = () => {
    try {
      return Boolean(xdotool(d(), "search", "--onlyvisible", "--name", "^Select Files$"));
    } catch {
      return false;
    }
  };
  for (let attempt = 1; chooserOpen(); attempt += 1) {
    assert.ok(attempt <= 3, "the chooser took the path");
    xdotool(d(), "windowactivate", "--sync", chooser);
    input.keys("Return");
    await waitFor(() => !chooserOpen(), "the chooser to close", 10000).catch(() => {});
  }

  // The menu, drawn over the input, closes after its confirmation.
  await waitFor(() => pixels(at(points.input)).equals(looks.input), "the menu to close over the input");
  execFileSync("import", ["-window", "root", join(artifacts, "ai-image-chosen-plain.png")], { env: { ...process.env, DISPLAY: d() } });
  const sent = fake.requests.length;
  clickOnScreen(at(points.input));
  input.typeText("And this one?");
  input.keys("Return");
  const request = await waitFor(() => fake.requests.slice(sent).find((entry) => entry.body?.stream), "the message");
  const content = request.body.messages.at(-1).content;
  assert.deepEqual(content.filter((part) => part.type === "image_url").map((part) => part.image_url.url), [`data:image/png;base64,${readFileSync(join(scratch, "picked.png")).toString("base64")}`]);
  assert.equal(content.find((part) => part.type === "text").text, "And this one?");
});

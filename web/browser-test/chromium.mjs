// Opens the built interface (web/dist) in Debian's Chromium through playwright-core: a fresh
// profile folder per run, the static server of serve.mjs, and the page's uncaught errors
// collected so a test can insist there were none.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { serve } from "./serve.mjs";
import { HOST_COMMAND_NAMES } from "./hostCommands.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const dist = resolve(here, "../dist");
const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * The test's limit for each wait of a page (a load, a click, an element to show): 30 s on a quiet
 * machine, stretched by TARVONI_TEST_SLOWNESS. It catches a page that never gets there, not a slow
 * one: on a heavily loaded machine a page's load alone took over 10 s, and the load of a test run
 * can grow after its slowness was measured.
 */
const slowness = Math.min(10, Math.max(1, Number(process.env.TARVONI_TEST_SLOWNESS) || 1));
export const PAGE_TIMEOUT = Math.round(30_000 * slowness);

/**
 * Starts one Chromium for several windows at once (`withMainWindow`'s `browser`): each window then
 * gets a context of its own, whose storage starts empty as a fresh profile's does. Close it when done.
 */
export function launchBrowser() {
  assert.ok(existsSync(CHROMIUM), `${CHROMIUM} is missing: install the Debian package chromium`);
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
}

/**
 * Runs `body(page, problems)` on index.html with `initScript` installed before the page's own
 * scripts (the stand-in for the program's shell bridge). `initScript` gets the names of the
 * host's commands (web/host/commands.ts): a stand-in answers only those and the shell's
 * "plugin:" operations. `problems` lists uncaught page errors. The first-run tutorial welcome
 * counts as answered unless `welcomeAnswered` is false. `setup`, when given, is a JSON value the
 * stand-in reads as `window.__TARVONI_TEST_SETUP__` (data read from files by the test). With
 * `browser` (from `launchBrowser`) the window opens in that Chromium, else in one of its own with
 * a fresh profile folder.
 */
export async function withMainWindow(
  initScript,
  body,
  viewport = { width: 1280, height: 800 },
  { welcomeAnswered = true, setup, browser } = {},
) {
  assert.ok(existsSync(join(dist, "index.html")), "web/dist is missing: run npm run build first");
  assert.ok(existsSync(CHROMIUM), `${CHROMIUM} is missing: install the Debian package chromium`);
  const profile = browser ? null : await mkdtemp(join(tmpdir(), "tarvoni-chromium-"));
  const server = await serve(dist);
  // Playwright passes the profile folder as --user-data-dir.
  const context = browser
    ? await browser.newContext({ viewport })
    : await chromium.launchPersistentContext(profile, {
        executablePath: CHROMIUM,
        headless: true,
        viewport,
        args: ARGS,
      });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(PAGE_TIMEOUT);
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    if (setup !== undefined) await page.addInitScript((value) => (window.__TARVONI_TEST_SETUP__ = value), setup);
    await page.addInitScript(initScript, HOST_COMMAND_NAMES);
    if (welcomeAnswered) await page.addInitScript(() => window.localStorage.setItem("zedodavivir.tutorial-completed", "true"));
    await page.goto(`${server.base}/index.html`);
    await body(page, problems);
  } finally {
    await context.close();
    await server.stop();
    if (profile) await rm(profile, { recursive: true, force: true });
  }
}

/** Runs a browser test's main function and exits non-zero on failure. */
export function run(main) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}

// The page walk: opens every page of the main window and every dialog it can reach, with a
// stand-in host rich enough that each shows its real content, at 1024×700, 1366×768 and
// 1920×1080, in Indonesian and in English. Each view is photographed (PNG files named
// page-dialog-size-language in TARVONI_WALK_OUTPUT, else a folder under the system's temporary
// folder) and handed to every check of checks/index.mjs; the walk fails listing all problems.
// TARVONI_WALK_ONLY limits the walk to the views whose "page-dialog" name matches a pattern.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { run, withMainWindow } from "./chromium.mjs";
import { CHECKS } from "./checks/index.mjs";
import { walkShell } from "./walkShell.mjs";
import { VIEWS } from "./walkViews.mjs";

const SIZES = [
  { width: 1024, height: 700 },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];
const LANGUAGES = ["id", "en"];

// Problems known and mended elsewhere (the host's window sizes and the layouts of the main window
// and the editor at small sizes), as "check page-dialog" entries: they are printed, not failed.
// Empty it as they are mended.
const KNOWN = new Set([
  // At 1024×700 the last queue card's buttons stay past the window's right edge although the
  // card strip scrolls, and the queue settings dialog's first field stays above its top.
  "offscreen dashboard-page",
  "offscreen dashboard-item-config",
]);

const recorded = (name) => readFile(new URL(`../../tests/fixtures/recorded/${name}.json`, import.meta.url), "utf8").then(JSON.parse);

async function outputFolder() {
  const chosen = process.env.TARVONI_WALK_OUTPUT;
  if (chosen) {
    await mkdir(chosen, { recursive: true });
    return chosen;
  }
  return mkdtemp(join(tmpdir(), "tarvoni-walk-"));
}

async function main() {
  // TARVONI_WALK_ONLY: a pattern of the "page-dialog" names to walk (all when unset).
  const only = new RegExp(process.env.TARVONI_WALK_ONLY ?? "");
  const folder = await outputFolder();
  console.log(`page walk: screenshots in ${folder}`);
  const checks = await Promise.all(CHECKS.map(async (name) => ({ name, ...(await import(`./checks/${name}.mjs`)) })));
  const setup = { gpuTools: await recorded("gpu_tools_without_gpu"), clip: await recorded("clip_ready_with_ai_review") };
  const problems = [];
  const known = [];
  let views = 0;
  for (const language of LANGUAGES) {
    await withMainWindow(
      walkShell,
      async (page, errors) => {
        await page.locator("nav.app-nav").waitFor();
        // Chromium keeps the hover it found under the pointer at load: load again with the pointer
        // away from the sidebar.
        await page.mouse.move(900, 650);
        await page.reload();
        await page.locator("nav.app-nav").waitFor();
        for (const view of VIEWS.filter((entry) => only.test(`${entry.page}-${entry.dialog ?? "page"}`))) {
          await view.open(page, language);
          for (const size of SIZES) {
            await page.setViewportSize(size);
            // The layout settles on the new size, and transitions (the rail closing) end, before
            // anything is measured.
            await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
            await page.waitForFunction(() => !document.getAnimations().some((animation) => animation instanceof CSSTransition && animation.playState === "running"));
            const name = `${view.page}-${view.dialog ?? "page"}-${size.width}x${size.height}-${language}`;
            // A page whole; a dialog as the window shows it (it stays put while the page scrolls).
            const dialogOpen = (await page.getByRole("dialog").count()) > 0;
            await page.screenshot({ path: join(folder, `${name}.png`), fullPage: !dialogOpen, timeout: 60_000 });
            const context = { name, page: view.page, dialog: view.dialog ?? null, size, language };
            for (const check of checks) {
              const found = await check.check(page, context);
              const list = KNOWN.has(`${check.name} ${view.page}-${view.dialog ?? "page"}`) ? known : problems;
              list.push(...found.map((problem) => `[${check.name}] ${problem}`));
            }
            views += 1;
          }
          if (view.close) await view.close(page, language);
        }
        const unanswered = await page.evaluate(() => [...window.__unanswered]);
        if (unanswered.length) console.log(`page walk (${language}): the stand-in host did not answer ${unanswered.join(", ")}`);
        problems.push(...errors.map((error) => `page error (${language}): ${error}`));
      },
      SIZES[0],
      { setup: { ...setup, language }, welcomeAnswered: false },
    );
  }
  if (known.length) console.log(`page walk: ${known.length} known problems left to mend:\n  ${known.join("\n  ")}`);
  assert.ok(problems.length === 0, `page walk: ${problems.length} problems in ${views} views (screenshots in ${folder}):\n  ${problems.join("\n  ")}`);
  console.log(`browser test passed: page walk of ${views} views, checks ${CHECKS.join(", ")}; screenshots in ${folder}`);
}

run(main);

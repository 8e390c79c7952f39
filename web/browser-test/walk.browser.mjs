// The page walk: opens every page of the main window and every dialog it can reach, with a
// stand-in host rich enough that each shows its real content, at 1024×700, 1366×768 and
// 1920×1080, in Indonesian and in English. Each view is photographed (PNG files named
// page-dialog-size-language in TARVONI_WALK_OUTPUT, else a folder under the system's temporary
// folder) and handed to every check of checks/index.mjs; the walk fails listing all problems.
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
  // The dashboard's run settings end past the right edge of a 1024 px window.
  "offscreen dashboard-page",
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
        for (const view of VIEWS) {
          await view.open(page, language);
          for (const size of SIZES) {
            await page.setViewportSize(size);
            // Two frames: the layout settles on the new size before anything is measured.
            await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
            const name = `${view.page}-${view.dialog ?? "page"}-${size.width}x${size.height}-${language}`;
            await page.screenshot({ path: join(folder, `${name}.png`), fullPage: true });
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
      { setup: { ...setup, language } },
    );
  }
  if (known.length) console.log(`page walk: ${known.length} known problems left to mend:\n  ${known.join("\n  ")}`);
  assert.ok(problems.length === 0, `page walk: ${problems.length} problems in ${views} views (screenshots in ${folder}):\n  ${problems.join("\n  ")}`);
  console.log(`browser test passed: page walk of ${views} views, checks ${CHECKS.join(", ")}; screenshots in ${folder}`);
}

run(main);

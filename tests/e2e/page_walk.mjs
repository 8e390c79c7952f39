// The page walk's checks (style, off-screen, language: web/browser-test/checks) in the real program,
// whose engine is WebKitGTK, not the walk's Chromium, on one screen size a test file
// (page-checks-<size>.test.mjs: 1024x700, 1366x768 and 1920x1080, run side by side in the suite's
// lanes): every sidebar page of the main window in Indonesian and in English (the language as the
// program stores it), and the Edit Workspace window opened on a clip in English. The pages show the
// states a restart and finished jobs leave: the resume banner of the job a restart interrupted, a
// silent source's finished card with the worker's warning, History counting a failed job; and the
// folder dialog's refusal of /sys/kernel as the render folder. Each page is photographed (PNG files
// named webkit-<page>-<size>-<language> in TARVONI_WALK_OUTPUT, else a folder under the system's
// temporary folder, taken from the screen), and so is each of the editor's tools; the test fails
// listing every problem found. Last, the clip is re-rendered from the editor with a shorter end,
// and its details in the main window are checked the same way.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { finishedResult } from "./finished_result.mjs";
import { checkView, photograph, REAL_PROGRAM_CHECKS, runChecks, settledScript } from "./page_checks.mjs";
import { useScreen } from "./screen.mjs";
import { clickButton, clickButtonThatCloses, openMainWindow, setField, test, waitFor } from "./webdriver.mjs";

const LANGUAGES = ["id", "en"];

function outputFolder() {
  const chosen = process.env.TARVONI_WALK_OUTPUT;
  if (chosen) {
    fs.mkdirSync(chosen, { recursive: true });
    return chosen;
  }
  return fs.mkdtempSync(path.join(os.tmpdir(), "tarvoni-webkit-walk-"));
}
const folder = outputFolder();
console.log(`# screenshots in ${folder}`);

// The next folder dialog answers with what this file names (the program reads it, once, in a
// driven run).
const dialogAnswer = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "tarvoni-page-checks-")), "dialog-answer.json");
process.env.TARVONI_TEST_DIALOG_ANSWER = dialogAnswer;

// What the queue keeps of the real worker's run on a source without sound (recorded by its own
// test): the warnings, and clips that all scored 0.
const silentRun = JSON.parse(fs.readFileSync(new URL("../fixtures/recorded/clip_job_silent_source.json", import.meta.url), "utf8")).events;
const silentFinished = {
  warnings: silentRun.filter((event) => event.type === "warning").map((event) => event.message),
  clipsReady: silentRun.filter((event) => event.type === "clip_ready").length,
  clipsScored: silentRun.filter((event) => event.type === "clip_ready" && event.score > 0).length,
};

// What a creator who has used the program for a while has stored: a finished result in the queue
// and in History, a failed and a cancelled job, the first-run welcome and reminders answered.
function storedState(language, { folder: resultFolder, metadata }) {
  const finishedAt = (minutesAgo) => new Date(Date.now() - minutesAgo * 60_000).toISOString();
  const record = (n, status, minutesAgo, extra = {}) => ({
    id: `history-${n}`,
    label: `Podcast ${n}`,
    status,
    finishedAt: finishedAt(minutesAgo),
    source: "local",
    aspect: "9:16",
    kind: "clip",
    outputDir: resultFolder,
    metadataPath: metadata,
    ...extra,
  });
  // Items that have ended, and one a restart interrupted: none of them is run by the queue
  // (the resume banner waits for an answer).
  const queued = (n, status, extra = {}) => ({
    id: `queue-1-${n}-0`,
    label: `Podcast ${n}`,
    source: "url",
    value: `https://www.youtube.com/watch?v=check${n}`,
    resumeKey: `check-${n}`,
    status,
    progress: 0,
    options: {},
    origin: "dashboard",
    customized: false,
    attempt: 0,
    ...extra,
  });
  return {
    language,
    "tutorial-completed": true,
    "external-content-acknowledged": true,
    "browser-extension-prompt-enabled": false,
    "gpu-onboarding-dismissed": true,
    queue: [
      queued(1, "completed", { progress: 100, outputDir: resultFolder, metadataPath: metadata }),
      queued(2, "failed", { error: "ERROR: Unsupported URL: https://example.com/resep-kue" }),
      queued(3, "cancelled"),
      queued(4, "completed", { progress: 100, label: "Rekaman tanpa suara", ...silentFinished }),
      queued(5, "running", { source: "local", value: path.join(process.env.HOME, "rapat-tim.mp4") }),
    ],
    history: [
      record(1, "completed", 28),
      record(2, "failed", 60 * 5, { error: "Video tidak dapat diunduh." }),
      record(3, "cancelled", 60 * 24 * 9),
    ],
  };
}

// A fault of each kind put into the page (a button with a class no rule styles, drawn as bare text,
// outside the window where no scrolling reaches it, with a text still in Indonesian), an
// Indonesian text no phrase table knows and an alert below the fold: each check must name its
// fault, or the checks see nothing in this engine.
async function assertChecksSeeFaults(driver, view) {
  await driver.execute(
    "const b = document.createElement('button'); b.className = 'e2e-fixture-unstyled'; b.textContent = '2 · Batal';" +
      "b.style.cssText = 'position: fixed; left: -400px; top: 40px; width: 120px; height: 30px;'; document.body.append(b);",
  );
  // And a text in Indonesian that no phrase table knows: the language check finds it by its words.
  await driver.execute(
    "const p = document.createElement('p'); p.className = 'e2e-fixture-unknown'; p.textContent = 'Berkas ini belum siap dipakai';" +
      "document.querySelector('main').prepend(p);",
  );
  // And an answer to a click written below the fold, where the user is not looking.
  await driver.execute(
    "const n = document.createElement('div'); n.className = 'e2e-fixture-notice'; n.setAttribute('role', 'alert'); n.textContent = 'Klip tersimpan.';" +
      "n.style.cssText = 'position: absolute; left: 20px; top: 3000px; width: 200px; height: 24px;'; document.body.append(n);",
  );
  try {
    const found = await runChecks(driver, { ...view, name: `${view.name}-fixture` });
    for (const name of REAL_PROGRAM_CHECKS) {
      assert.ok(
        found.some((line) => line.startsWith(`[${name}]`) && /e2e-fixture|Batal/.test(line)),
        `the ${name} check names the fault: ${JSON.stringify(found)}`,
      );
    }
    assert.ok(
      found.some(
        (line) => line.startsWith("[language]") && line.includes("<p.e2e-fixture-unknown>") && line.includes('Indonesian word "Berkas"'),
      ),
      `the language check names the unknown Indonesian text: ${JSON.stringify(found)}`,
    );
  } finally {
    await driver.execute(
      "for (const planted of document.querySelectorAll('.e2e-fixture-unstyled, .e2e-fixture-unknown, .e2e-fixture-notice')) planted.remove();",
    );
  }
}

// The pages' names for the files, from their Indonesian labels (the first language walked).
const pageNames = [];

async function walkPages(driver, size, language, problems) {
  const links = await driver.execute("return [...document.querySelectorAll('.app-nav .app-nav-link')].map((b) => b.textContent.trim());");
  assert.ok(links.length >= 5, `sidebar pages: ${JSON.stringify(links)}`);
  for (const [index, label] of links.entries()) {
    await driver.execute(
      "const link = document.querySelectorAll('.app-nav .app-nav-link')[arguments[0]]; link.click(); document.activeElement?.blur?.(); window.scrollTo(0, 0);",
      [index],
    );
    await waitFor(`the page ${label}`, () =>
      driver.execute("return document.querySelectorAll('.app-nav .app-nav-link')[arguments[0]].getAttribute('aria-current') === 'page';", [
        index,
      ]),
    );
    // The page's first answers from the host have come and been drawn.
    await driver.hostRoundTrip();
    await waitFor(`the page ${label} to settle`, () => driver.executeAsync(settledScript));
    pageNames[index] ??= label
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-|-$/g, "");
    const page = pageNames[index];
    const name = `webkit-${page}-${size[0]}x${size[1]}-${language}`;
    photograph(size, path.join(folder, `${name}.png`));
    const view = checkView(name, page, null, size, language);
    problems.push(...(await runChecks(driver, view)));
    if (language === "en" && index === links.length - 1) await assertChecksSeeFaults(driver, view);
  }
}

// The states the stored queue leaves on the dashboard (the resume banner offering the one
// interrupted job, the silent source's warnings on its finished card), and on the configuration
// page the folder dialog's refusal of /sys/kernel, checked and photographed as the pages are.
async function checkStates(driver, size, language, problems) {
  await driver.execute("document.querySelector('.app-nav [data-page=dashboard]').click(); window.scrollTo(0, 0);");
  const dashboard = await waitFor("the resume banner and the silent source's card", () =>
    driver.execute(
      "const banner = document.querySelector('.dashboard-resume-banner');" +
        "const notes = document.querySelectorAll('.dashboard-queue-card-completed .dashboard-queue-card-warnings li');" +
        "return banner && notes.length >= 2 ? { banner: banner.textContent, notes: [...notes].map((li) => li.textContent) } : null;",
    ),
  );
  assert.match(dashboard.banner, /(^|\D)1 (job render|render job)/, `the banner offers the interrupted job only: ${dashboard.banner}`);
  assert.equal(dashboard.notes.length, 1 + silentFinished.warnings.length, JSON.stringify(dashboard.notes));

  await driver.execute("document.querySelector('.app-nav [data-page=configuration]').click();");
  fs.writeFileSync(dialogAnswer, JSON.stringify("/sys/kernel"));
  assert.equal(await clickButton(driver, language === "en" ? "Choose Folder" : "Pilih Folder", [".folder-row", 1]), true);
  await waitFor("the refusal of /sys/kernel", () =>
    driver.execute(
      "return /tidak dapat dipakai untuk hasil|cannot be used for results/.test(document.querySelector('.status-lines .alert-error')?.textContent ?? '');",
    ),
  );
  await driver.execute("window.scrollTo(0, 0); document.activeElement?.blur?.();");
  await waitFor("the refusal to settle", () => driver.executeAsync(settledScript));
  const name = `webkit-configuration-folder-refused-${size[0]}x${size[1]}-${language}`;
  photograph(size, path.join(folder, `${name}.png`));
  problems.push(...(await runChecks(driver, checkView(name, "configuration", "folder-refused", size, language))));
  await driver.execute("document.querySelector('.status-lines .alert-error .button-small').click();");
}

// The Edit Workspace window of the finished result, opened from its clip in the stored language
// (English): the same checks there, and on each of its tools. Then the main window's picker storing Indonesian reaches the
// open editor, which turns back at once; and back in English, its close question.
// The finished result's first clip opened in its Edit Workspace window (from the dashboard's
// results, in the stored language): the window's handle.
async function openClipEditor(driver) {
  await driver.execute("document.querySelectorAll('.app-nav .app-nav-link')[0].click();");
  await waitFor(
    "the finished item's results",
    () =>
      driver.execute(
        "if (document.querySelector('.results-panel .clip-tile')) return true;" +
          "const b = document.querySelector('.dashboard-queue-card-completed button.button-start'); if (b) b.click(); return false;",
      ),
    { timeout: 30000 },
  );
  const tile = [".results-panel .clip-tile", 0];
  assert.equal(await clickButton(driver, "Edit ▾", tile), true);
  await waitFor("the edit menu", () => clickButton(driver, "Edit Video", tile));
  const label = await waitFor("the editor window", async () => {
    const labels = await driver.inPage("return await shell.invoke('plugin:window|get_all_windows');");
    return labels.ok ? labels.value.find((name) => name.startsWith("editor-")) : null;
  });
  return waitFor("the editor window's handle", () => driver.handleOf(label));
}

async function checkEditor(driver, main, size, problems) {
  const editor = await openClipEditor(driver);
  await driver.switchTo(editor);
  await waitFor(
    "the editor's clip in English",
    () =>
      driver.execute(
        "return document.documentElement.lang === 'en' && !!document.querySelector('.ew-field input') && !!document.querySelector('[aria-label=\"Editor tools\"]');",
      ),
    { timeout: 30000 },
  );
  await waitFor("the editor to settle", () => driver.executeAsync(settledScript));
  const name = `webkit-editor-${size[0]}x${size[1]}-en`;
  photograph(size, path.join(folder, `${name}.png`));
  problems.push(...(await runChecks(driver, checkView(name, "editor", null, size, "en"))));
  // Each of its tools, chosen on the rail; then back to trimming.
  const tools = await driver.execute("return [...document.querySelectorAll('.ew-rail [data-tool]')].map((b) => b.dataset.tool);");
  assert.ok(tools.length > 1, `the editor's tools: ${JSON.stringify(tools)}`);
  for (const tool of [...tools.slice(1), tools[0]]) {
    await driver.execute("document.querySelector(`.ew-rail [data-tool='${arguments[0]}']`).click();", [tool]);
    await waitFor(`the tool ${tool}`, () =>
      driver.execute("return document.querySelector(`.ew-rail [data-tool='${arguments[0]}']`).getAttribute('aria-selected') === 'true';", [
        tool,
      ]),
    );
    if (tool === tools[0]) break;
    await waitFor(`the tool ${tool} to settle`, () => driver.executeAsync(settledScript));
    const shown = `webkit-editor-tool-${tool}-${size[0]}x${size[1]}-en`;
    photograph(size, path.join(folder, `${shown}.png`));
    problems.push(...(await runChecks(driver, checkView(shown, "editor", `tool-${tool}`, size, "en"))));
  }

  await driver.switchTo(main);
  await driver.execute("localStorage.setItem('zedodavivir.language', JSON.stringify('id'));");
  await driver.switchTo(editor);
  await waitFor("the open editor in Indonesian", () =>
    driver.execute("return document.documentElement.lang === 'id' && !!document.querySelector('[aria-label=\"Alat editor\"]');"),
  );

  // In English again, a changed start, then the close button: the question closing with changes
  // asks, and is checked the same way; discarding the change closes the editor.
  await driver.switchTo(main);
  await driver.execute("localStorage.setItem('zedodavivir.language', JSON.stringify('en'));");
  await driver.switchTo(editor);
  await waitFor("the open editor in English", () => driver.execute("return document.documentElement.lang === 'en';"));
  assert.notEqual(await setField(driver, ".ew-field input", "0:02", { blur: true }), null);
  await waitFor("the changed start", () => driver.execute("return !!document.querySelector('.ew-dirty.ew-is-dirty');"));
  assert.equal(await clickButton(driver, "Close Edit Workspace", ".ew-header"), true);
  await waitFor("the close question", () => driver.execute("return !!document.querySelector('[role=alertdialog]');"));
  await waitFor("the question to settle", () => driver.executeAsync(settledScript));
  const asked = `webkit-editor-close-question-${size[0]}x${size[1]}-en`;
  photograph(size, path.join(folder, `${asked}.png`));
  problems.push(...(await runChecks(driver, checkView(asked, "editor", "close-question", size, "en"))));
  assert.equal(await clickButtonThatCloses(driver, "Discard changes", "[role=alertdialog]"), true);
  await waitFor("the editor window to close", async () => !(await driver.handles()).includes(editor));
  await driver.switchTo(main);
}

// The clip re-rendered from its Edit Workspace with an end 1 s earlier, by the real worker: the
// main window puts the new range into the clip's details, where "Apply Timing" waits for a change
// (the old range would undo the trim); checked and photographed as the pages are, in English.
async function checkRerenderedDetails(driver, main, size, problems) {
  const editor = await openClipEditor(driver);
  await driver.switchTo(editor);
  const end = ".ew-fields .ew-field:nth-child(2) input";
  const shown = await waitFor(
    "the editor's clip",
    () => driver.execute("return document.querySelector(arguments[0])?.value || null;", [end]),
    {
      timeout: 30000,
    },
  );
  const [minutes, seconds] = shown.split(":").map(Number);
  const trimmed = Math.round((minutes * 60 + seconds - 1) * 10) / 10;
  assert.notEqual(await setField(driver, end, String(trimmed), { blur: true }), null);
  await waitFor("the changed end", () => driver.execute("return !!document.querySelector('.ew-dirty.ew-is-dirty');"));
  await waitFor("Render Ulang", () =>
    driver.execute(
      "const button = document.querySelector('[data-testid=render]'); if (!button || button.disabled) return false; button.click(); return true;",
    ),
  );
  await waitFor("the editor window to close", async () => !(await driver.handles()).includes(editor));
  await driver.switchTo(main);
  const timing = await waitFor(
    "the re-rendered clip's details",
    () =>
      driver.execute(
        "const caption = document.querySelector('.results-panel .clip-tile .clip-caption');" +
          "if (caption && caption.getAttribute('aria-expanded') !== 'true') caption.click();" +
          "const block = document.querySelector('.clip-details .smart-timing');" +
          "return block && block.textContent.includes(arguments[0]) ? { text: block.textContent, apply: block.querySelector('.smart-timing-actions .button-primary').disabled } : null;",
        [`End ${trimmed.toFixed(1)}s`],
      ),
    { timeout: 120000 },
  );
  assert.equal(timing.apply, true, `Apply Timing on the range just rendered: ${timing.text}`);
  await driver.execute("document.activeElement?.blur?.(); document.querySelector('.clip-details').scrollIntoView({ block: 'center' });");
  await waitFor("the details to settle", () => driver.executeAsync(settledScript));
  const name = `webkit-dashboard-rerendered-details-${size[0]}x${size[1]}-en`;
  photograph(size, path.join(folder, `${name}.png`));
  problems.push(...(await runChecks(driver, checkView(name, "dashboard", "rerendered-details", size, "en"))));
}

// Every page on a screen of `size` ([width, height]), in both languages, then the editor.
export async function checkPagesOnScreen(size) {
  const screen = await useScreen(...size);
  await test(`on a ${size.join("x")} screen every page passes the style, off-screen and language checks in both languages`, async (keep) => {
    const { driver, main } = await openMainWindow(keep, { afterSplash: true });
    await driver.switchTo(main);
    await driver.setScriptTimeout(120000);
    const result = finishedResult("Podcast Kreator", "page-checks-source.mp4");
    const problems = [];
    for (const language of LANGUAGES) {
      await driver.execute(
        "for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem('zedodavivir.' + key, JSON.stringify(value)); window.__e2eOldPage = true; location.reload();",
        [storedState(language, result)],
      );
      await waitFor("the reloaded page", () =>
        driver.execute("return !window.__e2eOldPage && !!document.querySelector('.app-nav .app-nav-link');"),
      );
      await waitFor(`the page in ${language}`, () => driver.execute("return document.documentElement.lang === arguments[0];", [language]));
      await walkPages(driver, size, language, problems);
      await checkStates(driver, size, language, problems);
    }
    await checkEditor(driver, main, size, problems);
    await checkRerenderedDetails(driver, main, size, problems);
    assert.equal(
      problems.length,
      0,
      `${problems.length} problems at ${size.join("x")} (screenshots in ${folder}):\n  ${problems.join("\n  ")}`,
    );
  });
  await screen.stop();
}

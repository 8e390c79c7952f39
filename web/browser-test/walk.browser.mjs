// The page walk: opens every page of the main window and every dialog it can reach, and the Edit
// Workspace windows (on a clip, a compilation, an older compilation, a Party Clip candidate and a
// multi-stream result), with a stand-in host rich enough that each shows its real content (the
// editors' from the worker's recorded answers), at 1024×700, 1366×768 and
// 1920×1080, in Indonesian and in English. Each view is photographed (PNG files named
// page-dialog-size-language in TARVONI_WALK_OUTPUT, else a folder under the system's temporary
// folder) and handed to every check of checks/index.mjs; the walk fails listing all problems.
// TARVONI_WALK_ONLY limits the walk to the views whose "page-dialog" name matches a pattern.
// The windows (the main window in each language, each editor window in each language) open in one
// Chromium, up to TARVONI_WALK_PAGES of them at once (by default one per two cores, at least two);
// each walks its own views in order, as before.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { availableParallelism } from "node:os";
import { launchBrowser, run, withMainWindow } from "./chromium.mjs";
import { CHECKS } from "./checks/index.mjs";
import { walkShell } from "./walkShell.mjs";
import { EDITOR_WINDOWS, VIEWS } from "./walkViews.mjs";

const SIZES = [
  { width: 1024, height: 700 },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];
const LANGUAGES = ["id", "en"];

const withoutSourceFiles = (candidate) => ({
  ...candidate,
  sources: candidate.sources.map(({ path: _file, ...source }) => source),
});
const recorded = (name) => readFile(new URL(`../../tests/fixtures/recorded/${name}.json`, import.meta.url), "utf8").then(JSON.parse);

async function outputFolder() {
  const chosen = process.env.TARVONI_WALK_OUTPUT;
  if (chosen) {
    await mkdir(chosen, { recursive: true });
    return chosen;
  }
  return mkdtemp(join(tmpdir(), "tarvoni-walk-"));
}

// Brings the page to a size, photographs it and runs every check on it, adding what they find to
// `problems`.
async function inspect(page, view, size, language, { folder, checks, problems }) {
  await page.setViewportSize(size);
  // The layout settles on the new size, and transitions (the rail closing) end, before anything
  // is measured.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.waitForFunction(
    () => !document.getAnimations().some((animation) => animation instanceof CSSTransition && animation.playState === "running"),
  );
  const name = `${view.page}-${view.dialog ?? "page"}-${size.width}x${size.height}-${language}`;
  // A page whole; a dialog as the window shows it (it stays put while the page scrolls).
  const dialogOpen = (await page.locator("[role=dialog], [role=alertdialog]").count()) > 0;
  // A whole-page photograph stretches the view to the page's height for a moment, which leaves the
  // page scrolled to its top: the scroll position the user had is put back before the checks.
  const scrolled = await page.evaluate(() => [window.scrollX, window.scrollY]);
  await page.screenshot({ path: join(folder, `${name}.png`), fullPage: !dialogOpen, timeout: 60_000 });
  await page.evaluate(([x, y]) => window.scrollTo({ left: x, top: y, behavior: "instant" }), scrolled);
  const context = { name, page: view.page, dialog: view.dialog ?? null, size, language };
  for (const check of checks) {
    const found = await check.check(page, context);
    problems.push(...found.map((problem) => `[${check.name}] ${problem}`));
  }
}

/**
 * The multi-stream result record the results page makes of the manager's finished Party Clip
 * (the page's own stored record, as a main window hands it to an Edit Workspace window).
 */
async function resultOfPartyClip(setup, browser) {
  let record;
  await withMainWindow(
    walkShell,
    async (page) => {
      await page.locator("nav.app-nav").waitFor();
      await page.evaluate((events) => events.forEach((event) => window.__emit("multistream-event", event)), setup.partyClipReady);
      const stored = await page.waitForFunction(() => JSON.parse(localStorage.getItem("zedodavivir.multistream-results") ?? "[]")[0]);
      record = await stored.jsonValue();
    },
    SIZES[0],
    { setup: { ...setup, language: "id" }, browser },
  );
  return record;
}

async function main() {
  // TARVONI_WALK_ONLY: a pattern of the "page-dialog" names to walk (all when unset).
  const only = new RegExp(process.env.TARVONI_WALK_ONLY ?? "");
  const folder = await outputFolder();
  console.log(`page walk: screenshots in ${folder}`);
  const checks = await Promise.all(CHECKS.map(async (name) => ({ name, ...(await import(`./checks/${name}.mjs`)) })));
  const running = await recorded("clip_job_running_events");
  const managerRecorded = (name) =>
    readFile(new URL(`../test/multistream/recorded/${name}.json`, import.meta.url), "utf8").then(JSON.parse);
  const managerRun = await managerRecorded("manager-run");
  const highlight = await recorded("highlight_job_completed");
  const setup = {
    gpuTools: await recorded("gpu_tools_without_gpu"),
    clip: await recorded("clip_ready_with_ai_review"),
    youtubeStatus: await recorded("youtube_connection_status_signed_out"),
    // The worker's events of a local job up to its first clip, and its job id.
    running: { jobId: running.events[0].job_id, events: running.events },
    localVideoProbe: await recorded("source_quality_of_local_video"),
    // The host's refusal to probe a file that is no video (a text file, or an empty one).
    notVideoProbe: await recorded("source_quality_not_a_video"),
    channel: { found: await recorded("local_channel_found_by_search"), notFound: await recorded("local_channel_not_found") },
    // The bundled manager's recorded run: its streams with their live pictures.
    streamEvents: managerRun.events.filter((event) => event.type === "stream_added" || event.type === "stream_update"),
    // Its party of two of them and the party's candidate, ready to render.
    partyEvents: managerRun.events.filter((event) => ["party_created", "party_update", "party_candidate"].includes(event.type)),
    // Its finished Party Clip, which joins the multi-stream results.
    partyClipReady: managerRun.events.filter((event) => event.type === "party_clip_ready"),
    // What the host answers when it cannot open an Edit Workspace window.
    windowRefused: await recorded("edit_workspace_window_refused"),
    qualityVerdict: await recorded("quality_gate_verdict_reject"),
    // The real program's hook queue after it finished a clip: one more result.
    hookSnapshot: await recorded("hook_queue_ready_snapshot"),
    // The bundled manager's events for a live address it cannot reach: added, then failed.
    unreachableStream: (await managerRecorded("unreachable-stream")).events,
    // The worker's whole run on a source without sound: its warning, clips of score 0.
    silentJob: (await recorded("clip_job_silent_source")).events,
    // What the host tells a page it loaded again after the page's process crashed.
    pageRestarted: await recorded("page_restarted_after_crash"),
    // The folder dialog's refusal of a folder the program cannot write.
    folderRefused: await recorded("output_folder_unwritable"),
    // What the system's opener answers on a machine without gio (no browser, no file manager).
    openerRefused: await recorded("desktop_opener_without_gio"),
    // The worker's clip cut inside a sentence: one boundary at a pause, confidence one half.
    boundaryHalf: await recorded("clip_ready_boundary_half"),
    // The worker's answer of a clip re-rendered from its editor with a new range (the host hands
    // it to the page as it is).
    rerender: await recorded("clip_rerender_answer"),
    // The worker's finished compilation of the finished job (its results then offer the filter
    // of final clips).
    highlight,
    // The worker's recorded answers of an Edit Workspace, in its own window or inside the main window.
    editorAnswers: {
      context: await recorded("clip_edit_context"),
      assets: await recorded("clip_edit_assets"),
      framing: await recorded("clip_effective_framing"),
      segmentSources: await recorded("highlight_segment_sources"),
    },
  };
  const problems = [];
  let views = 0;
  const browser = await launchBrowser();
  try {
    let partyResult;
    // What the editor windows are opened on: the worker's clip and finished compilation, the
    // manager's Party Clip candidate, and the result record the results page made of its clip.
    const launchData = {
      clip: setup.clip,
      highlight,
      // The bundled manager's recorded candidate, its streams' files not at hand (as after the
      // manager's temporary folder is gone): the party-sync form.
      partyCandidate: withoutSourceFiles(managerRun.events.find((event) => event.type === "party_candidate").candidate),
      // Made on first use only (a walk limited to other views needs no main window for it).
      partyResult: () => (partyResult ??= resultOfPartyClip(setup, browser)),
    };
    const chosen = (list) => list.filter((entry) => only.test(`${entry.page}-${entry.dialog ?? "page"}`));
    // Each view opened, inspected at every size and closed again; then what the window reported.
    // Each window keeps its own problems, so the report lists them in the walk's order.
    const walkViews = async (page, errors, list, label, language, problems) => {
      const found = { folder, checks, problems };
      for (const view of list) {
        // Each view opens at the smallest size, where an answer that appears must be brought into
        // view; it is then looked at in every size.
        await page.setViewportSize(SIZES[0]);
        await view.open(page, language);
        for (const size of SIZES) {
          await inspect(page, view, size, language, found);
          views += 1;
        }
        if (view.close) await view.close(page, language);
      }
      const unanswered = await page.evaluate(() => [...window.__unanswered]);
      if (unanswered.length) console.log(`page walk (${label}): the stand-in host did not answer ${unanswered.join(", ")}`);
      problems.push(...errors.map((error) => `page error (${label}): ${error}`));
    };
    // One window each: the main window in each language, then the Edit Workspace windows, opened on
    // what they edit with the real worker's answers, in each language. The main windows, with
    // most of the views, start first.
    const windows = [];
    for (const language of LANGUAGES) {
      windows.push(async (problems) =>
        withMainWindow(
          walkShell,
          async (page, errors) => {
            await page.locator("nav.app-nav").waitFor();
            // Chromium keeps the hover it found under the pointer at load: load again with the
            // pointer away from the sidebar.
            await page.mouse.move(900, 650);
            await page.reload();
            await page.locator("nav.app-nav").waitFor();
            await walkViews(page, errors, chosen(VIEWS), language, language, problems);
          },
          SIZES[0],
          { setup: { ...setup, language }, welcomeAnswered: false, browser },
        ),
      );
    }
    for (const language of LANGUAGES) {
      for (const editorWindow of EDITOR_WINDOWS) {
        const editorViews = chosen(editorWindow.views);
        if (editorViews.length === 0) continue;
        windows.push(async (problems) => {
          const editor = { id: editorWindow.id, launch: { ...(await editorWindow.launch(launchData)), editorId: editorWindow.id } };
          await withMainWindow(
            walkShell,
            (page, errors) => walkViews(page, errors, editorViews, `${editorViews[0].page}, ${language}`, language, problems),
            SIZES[0],
            { setup: { ...setup, language, editor }, browser },
          );
        });
      }
    }
    const foundByWindow = windows.map(() => []);
    const atOnce = Math.max(1, Number(process.env.TARVONI_WALK_PAGES) || Math.max(2, Math.floor(availableParallelism() / 2)));
    let next = 0;
    const lane = async () => {
      while (next < windows.length) {
        const index = next++;
        await windows[index](foundByWindow[index]);
      }
    };
    // A window that fails stops its lane; the others finish, so the failure is reported once they are done.
    const lanes = await Promise.allSettled(Array.from({ length: Math.min(atOnce, windows.length) }, lane));
    const failed = lanes.find((outcome) => outcome.status === "rejected");
    if (failed) throw failed.reason;
    problems.push(...foundByWindow.flat());
  } finally {
    await browser.close();
  }
  assert.ok(
    problems.length === 0,
    `page walk: ${problems.length} problems in ${views} views (screenshots in ${folder}):\n  ${problems.join("\n  ")}`,
  );
  console.log(`browser test passed: page walk of ${views} views, checks ${CHECKS.join(", ")}; screenshots in ${folder}`);
}

run(main);

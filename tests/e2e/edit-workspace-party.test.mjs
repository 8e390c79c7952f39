// A Party Clip candidate whose two streams have their files opens in the real program's Edit
// Workspace in party mode: the host opens each stream's file for its camera tile, the tiles play
// their videos, the layout preview draws from them, a tile click makes that stream the segment's
// main source, and "Render Ulang" hands the edited candidate to the main window, which asks the
// host to render it. No multi-stream manager runs in this test, so the host refuses the render
// and the main window shows that refusal: proof that the decision arrived and was acted on.
// e2e-time-limit: 180
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { BINARY, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const EDITOR_ID = "7a2e9c14-3b5d-4f60-8e1a-9c0d2b4f6e13";

function makeVideo(file, pattern) {
  const result = spawnSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      `${pattern}=duration=12:size=320x240:rate=15`,
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:duration=12",
      "-t",
      "12",
      "-pix_fmt",
      "yuv420p",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-c:a",
      "aac",
      file,
    ],
    { encoding: "utf8", timeout: scaled(30000) },
  );
  assert.equal(result.status, 0, `making the test video: ${result.error ?? ""}${result.stderr}`);
}

await test("a party candidate opens in party mode, a camera tile picks the main source and the render reaches the main window", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const folder = path.join(HOME, "Videos", "Party");
  fs.mkdirSync(folder, { recursive: true });
  const alpha = path.join(folder, "Alpha POV.mp4");
  const beta = path.join(folder, "Beta POV.mp4");
  makeVideo(alpha, "testsrc");
  makeVideo(beta, "smptebars");
  const { driver, main } = await openMainWindow(keep, { afterSplash: true });

  const candidate = {
    candidate_id: "cand-e2e",
    party_id: "party-e2e",
    title: "Duo E2E · Party Clip 1",
    status: "ready",
    duration: 8,
    score: 0.8,
    quality_status: "pass",
    quality_score: 90,
    sources: [
      {
        stream_id: "alpha",
        title: "Alpha",
        path: alpha,
        base_offset: 2,
        offset_adjust_min: -1,
        offset_adjust_max: 1,
        sync_confidence: 0.9,
      },
      {
        stream_id: "beta",
        title: "Beta",
        path: beta,
        base_offset: 1,
        offset_adjust_min: -1,
        offset_adjust_max: 1,
        reference: true,
        sync_confidence: 1,
      },
    ],
    sync: { reference_stream: "beta", generation: 1 },
    timeline: [
      {
        start: 0,
        end: 4,
        phase: "ACTION",
        layout: "pov_full",
        source: "beta",
        sources: ["beta"],
        audio: { primary: "beta", secondary: [] },
      },
      { start: 4, end: 8, phase: "REACTION", layout: "reaction_grid", source: "alpha", sources: ["alpha", "beta"] },
    ],
  };
  const launch = { editorId: EDITOR_ID, kind: "party_sync", candidate };
  const opened = await driver.inPage(
    "localStorage.setItem('zedodavivir.editor-launch:' + args[0].editorId, JSON.stringify(args[0]));" +
      "return await shell.invoke('open_edit_workspace_window', {editorId: args[0].editorId});",
    launch,
  );
  assert.equal(opened.ok, true, JSON.stringify(opened));
  const editor = await waitFor("the editor window's handle", () => driver.handleOf(`editor-${EDITOR_ID.replace(/-/g, "")}`), {
    timeout: 30000,
  });

  const head = () => driver.execute("return document.querySelector('[data-testid=party-segment-head]')?.textContent ?? null;");
  assert.equal(await waitFor("the party segment strip", head, { timeout: 60000 }), "Segmen Party · 2 · 0:08.0");
  assert.equal(await driver.execute("return document.querySelector('.ew-badge').textContent;"), "Party Sync");
  const tools = await driver.execute(
    "return [...document.querySelectorAll('[aria-label=\"Alat editor\"] [role=tab]')].map((t) => t.textContent.trim());",
  );
  assert.deepEqual(tools, ["Layout", "Sync"]);

  // Both camera tiles become videos with frames, and the layout preview draws from them.
  const tiles = () =>
    driver.execute(
      "return [...document.querySelectorAll('.ew-party-tile')].map((t) => { const v = t.querySelector('video'); return [t.dataset.stream, v ? v.readyState : -1]; });",
    );
  await waitFor(
    "both tiles playing their streams",
    async () => {
      const states = await tiles();
      return states.length === 2 && states.every(([, ready]) => ready >= 2);
    },
    { timeout: 60000, interval: 250 },
  ).catch(async (error) => {
    throw new Error(
      `${error.message}; tiles: ${JSON.stringify(await tiles())}; status: ${await driver.execute("return document.querySelector('[data-testid=status]')?.textContent;")}`,
    );
  });
  await waitFor(
    "the layout preview drawn from a video",
    async () => Number(await driver.execute("return document.querySelector('[data-testid=party-preview]')?.dataset.drawn ?? 0;")) >= 1,
    { timeout: 20000, interval: 250 },
  );

  // Alpha's tile becomes segment 1's main source; the edit is kept as the party-edit draft.
  await driver.execute("document.querySelector('.ew-party-tile[data-stream=alpha]').click();");
  assert.equal(await driver.execute("return document.querySelector('[data-testid=status]').textContent;"), "Segmen 1 memakai Alpha");
  assert.equal(await driver.execute("return document.querySelector('.ew-party-tile[data-stream=alpha]').dataset.main;"), "true");
  const draft = JSON.parse(await driver.execute("return localStorage.getItem('zedodavivir.party-edit-draft:cand-e2e');"));
  assert.equal(draft.timeline[0].source, "alpha");

  let blocked = null;
  await waitFor("Render Ulang to be enabled", async () => {
    const state = await driver.execute(
      "const b = document.querySelector('[data-testid=render]'); const why = document.querySelector('[data-testid=render-blocked]');" +
        "if (!b || b.disabled) return why ? why.textContent : ''; b.click(); return true;",
    );
    if (state === true) return true;
    blocked = state;
    return false;
  }).catch((error) => {
    throw new Error(`${error.message}; blocked: ${blocked}`);
  });
  await waitFor("the editor window to close", async () => !(await driver.handles()).includes(editor), { timeout: 20000 });

  // The main window heard the decision and asked the host to render the candidate; no manager
  // runs here, so the host's answer comes back as the main window's error line.
  await driver.switchTo(main);
  const line = await waitFor(
    "the main window's render line",
    async () => {
      const text = (await driver.execute("return document.querySelector('.status-lines')?.textContent ?? '';")) ?? "";
      return /Render Party Clip gagal dimulai: |Party Clip masuk render queue|Render Party Clip belum tersedia/.test(text) ? text : null;
    },
    { timeout: 20000 },
  );
  console.log(`# the main window says: ${line}`);
  assert.equal(await driver.execute("return localStorage.getItem('zedodavivir.party-edit-draft:cand-e2e');"), null);
});

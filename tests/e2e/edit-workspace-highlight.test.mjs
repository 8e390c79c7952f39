// A highlight compilation with its segment mapping opens in the real program's Edit Workspace in
// sequence mode: the host loads the active segment's source through the stand-in worker, the
// segment strip adds a segment at the playhead and the edited list reaches the draft; "Render
// Ulang" hands the list to the main window, which looks for the compilation's source queue item.
// e2e-time-limit: 180
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { BINARY, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const EDITOR_ID = "5d1c2a40-8f3b-4c1e-9a7d-2b6e0f4c8a11";

function makeVideo(file) {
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
      "testsrc=duration=12:size=320x240:rate=15",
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

await test("a compilation opens in sequence mode and its segment strip edits the list", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const video = path.join(HOME, "Videos", "Sumber Highlight.mp4");
  fs.mkdirSync(path.dirname(video), { recursive: true });
  makeVideo(video);
  const { driver, main } = await openMainWindow(keep, { afterSplash: true });
  const clip = {
    clip: 1,
    job_id: "highlight-e2e",
    job_label: "Rangkuman E2E",
    path: "",
    highlight_segments: {
      segments: [{ source_id: "src", source_path: video, source_start: 1, source_end: 4, source_duration: 12 }],
      render: { aspect: "9:16" },
    },
  };
  const launch = { editorId: EDITOR_ID, kind: "highlight", clip, clipKeyValue: "highlight-e2e:1" };
  const opened = await driver.inPage(
    "localStorage.setItem('zedodavivir.editor-launch:' + args[0].editorId, JSON.stringify(args[0]));" +
      "return await shell.invoke('open_edit_workspace_window', {editorId: args[0].editorId});",
    launch,
  );
  assert.equal(opened.ok, true, JSON.stringify(opened));
  const label = `editor-${EDITOR_ID.replace(/-/g, "")}`;
  const editor = await waitFor("the editor window's handle", () => driver.handleOf(label), { timeout: 30000 });
  const head = () => driver.execute("const h = document.querySelector('[data-testid=segment-head]'); return h ? h.textContent : null;");
  assert.equal(await waitFor("the segment strip", head, { timeout: 60000 }), "Urutan · 1 segmen · 0:03.0");
  assert.equal(await driver.execute("return document.querySelector('.ew-badge').textContent;"), "Highlight");
  const tools = await driver.execute(
    "return [...document.querySelectorAll('[aria-label=\"Alat editor\"] [role=tab]')].map((t) => t.textContent.trim());",
  );
  assert.deepEqual(tools, ["Trim", "Audio", "Intro"]);

  // "Tambah" adds 5 s of the same source at the playhead (the segment's start) after it.
  await driver.execute("[...document.querySelectorAll('.ew-segment-head button')].find((b) => b.textContent.trim() === 'Tambah').click();");
  assert.equal(await waitFor("two segments", async () => ((await head()) === "Urutan · 2 segmen · 0:08.0" ? true : null)), true);
  const draft = await waitFor("the draft with two segments", async () => {
    const text = await driver.execute("return localStorage.getItem('zedodavivir.trim-draft.highlight-e2e:1');");
    const value = text ? JSON.parse(text) : null;
    return value?.segments?.length === 2 ? value : null;
  });
  assert.deepEqual(
    draft.segments.map((s) => [s.source_start, s.source_end, s.order, s.output_start, s.output_end]),
    [
      [1, 4, 0, 0, 3],
      [1, 6, 1, 3, 8],
    ],
  );

  // This compilation was never made by a queue item of this program, so the main window says its
  // source is gone and keeps the old result.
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
  await driver.switchTo(main);
  await waitFor("the main window's notice", async () =>
    (await driver.execute("return document.body.textContent;")).includes(
      "Antrean sumber Highlight tidak ditemukan. Hasil lama tetap aman.",
    ),
  );
});

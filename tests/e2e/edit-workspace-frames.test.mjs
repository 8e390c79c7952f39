// Extra frames and the stream map in the real program with a clip made by the stand-in worker:
// a frame drawn on the source monitor shows on the timeline, its quick position and the stream
// map's mode and donation reach the draft, and the draft's map carries version 1 (so it is kept
// when the editor opens again). The output canvas draws a video of another origin, so its pixels
// cannot be read here; the placement is covered by the interface's tests.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { BINARY, clickButton, editorTab, openMainWindow, scaled, setField, test, trimDraft, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;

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
      "aevalsrc='0.8*(between(t,2,5)+between(t,8,11))*sin(2*PI*440*t)':s=22050:d=12",
      "-map",
      "0:v",
      "-map",
      "1:a",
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

await test("a frame drawn on the source and a stream map work in the real editor", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const video = path.join(HOME, "Rapat Frame.mp4");
  makeVideo(video);
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  await waitFor("the dashboard", () => driver.execute("return document.body.innerText.includes('Belum ada hasil');"));
  const settings = {
    clip_count: 1,
    timing_mode: "custom",
    custom_min_duration: 5,
    custom_max_duration: 5,
    output_preset: "tiktok",
    output_variants: ["tiktok"],
    detect_faces: false,
    smart_framing: false,
    subtitle_enabled: false,
  };
  await driver.execute(
    "const [video, settings] = arguments;" +
      "const options = {...JSON.parse(localStorage.getItem('zedodavivir.settings') || '{}'), ...settings};" +
      "localStorage.setItem('zedodavivir.settings', JSON.stringify(options));" +
      "localStorage.setItem('zedodavivir.queue', JSON.stringify([{id: 'e2e-frames', label: 'Rapat Frame', source: 'local', value: video," +
      " resumeKey: 'e2e-frames-resume', status: 'waiting', progress: 0, options, origin: 'dashboard', customized: false, attempt: 0}]));" +
      "window.__e2eOldPage = true; location.reload();",
    [video, settings],
  );
  await waitFor("the resume banner", () =>
    driver.execute("return !window.__e2eOldPage && document.body.innerText.includes('Pekerjaan dari sesi sebelumnya masih menunggu');"),
  );
  assert.equal(await clickButton(driver, "Lanjutkan Semua"), true);
  const tile = [".results-panel .clip-tile", 0];
  await waitFor("the finished clip", () => driver.execute("return document.querySelectorAll('.results-panel .clip-tile').length === 1;"), {
    timeout: 90000,
    interval: 250,
  });
  await waitFor(
    "the finished queue item",
    async () => {
      const stored = await driver.execute("return localStorage.getItem('zedodavivir.queue');");
      return (stored ? JSON.parse(stored) : []).find((entry) => entry.id === "e2e-frames")?.status === "completed";
    },
    { timeout: 30000 },
  );
  assert.equal(await clickButton(driver, "Edit ▾", tile), true);
  assert.equal(await clickButton(driver, "Edit Video", tile), true);
  const label = await waitFor("the editor window", async () => {
    const labels = await driver.inPage("return await shell.invoke('plugin:window|get_all_windows');");
    return labels.ok ? labels.value.find((l) => l.startsWith("editor-")) : null;
  });
  await waitFor("the editor window's handle", () => driver.handleOf(label));
  await waitFor("the editor's tools", () => driver.execute("return !!document.querySelector('[aria-label=\"Alat editor\"]');"), {
    timeout: 30000,
  });

  // Frames: draw a box on the source monitor.
  assert.equal(await editorTab(driver, "Frame"), true);
  await waitFor("the frames panel", () => driver.execute("return !!document.querySelector('.ew-tool-frames');"));
  await waitFor(
    "the source video's size",
    () => driver.execute("const v = document.querySelector('[data-testid=source-video]'); return v && v.videoWidth > 0;"),
    { timeout: 30000 },
  );
  assert.equal(await clickButton(driver, "Tambah frame dari sumber"), true);
  const drawn = await waitFor("the drawing layer", () =>
    driver.execute(
      "const layer = document.querySelector('[data-testid=frames-source-layer].ew-drawing'); const v = document.querySelector('[data-testid=source-video]');" +
        "if (!layer || !v) return null; const r = v.getBoundingClientRect();" +
        // The video is contain-fitted: the picture's box inside the element.
        "const s = Math.min(r.width / v.videoWidth, r.height / v.videoHeight); const w = v.videoWidth * s, h = v.videoHeight * s;" +
        "const left = r.left + (r.width - w) / 2, top = r.top + (r.height - h) / 2;" +
        "const fire = (type, fx, fy) => layer.dispatchEvent(new PointerEvent(type, {bubbles: true, button: 0, pointerId: 1, clientX: left + fx * w, clientY: top + fy * h}));" +
        "fire('pointerdown', 0.1, 0.1); fire('pointermove', 0.3, 0.3); fire('pointermove', 0.5, 0.6); fire('pointerup', 0.5, 0.6); return true;",
    ),
  );
  assert.equal(drawn, true);
  await waitFor("one frame of four", () =>
    driver.execute("return document.querySelector('[data-testid=frame-count]').textContent === '1/4';"),
  );
  assert.ok(
    await driver.execute("return [...document.querySelectorAll('.ew-frame-block')].some((b) => b.textContent === 'Frame 1');"),
    "the frame's timeline block",
  );
  assert.equal(await clickButton(driver, "Kiri bawah"), true);
  // The stream map: the first mode choice makes a map.
  assert.equal(await editorTab(driver, "Framing"), true);
  await waitFor("the stream-map section", () => driver.execute("return !!document.querySelector('.ew-stream-map select');"));
  await setField(driver, ".ew-stream-map select", "stack");
  await waitFor("the Tumpuk chip", () =>
    driver.execute("return document.querySelector('[data-testid=stream-map-chip]')?.textContent === 'Tumpuk';"),
  );
  assert.equal(await clickButton(driver, "Tambah donasi di playhead"), true);
  await waitFor("the donation block", () =>
    driver.execute("return [...document.querySelectorAll('.ew-donation-block')].some((b) => b.textContent === 'Donasi 1');"),
  );

  const saved = await waitFor("the draft with the frame and the map", async () => {
    const d = await trimDraft(driver);
    return d && d.overlays?.length === 1 && d.layoutMap?.donations?.length === 1 ? d : null;
  });
  assert.equal(saved.overlays[0].id, "frame-1");
  const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 0.01);
  assert.ok(near(saved.overlays[0].source_box, [0.1, 0.1, 0.4, 0.5]), JSON.stringify(saved.overlays[0].source_box));
  assert.equal(saved.overlays[0].output_box[0], 0.04);
  assert.equal(saved.overlays[0].output_box[1], 1);
  assert.equal(saved.layoutMap.version, 1);
  assert.equal(saved.layoutMap.mode, "stack");
  assert.equal(saved.layoutMap.donations[0].kind, "alert");
});

// One playhead move in the real program: a clip made by the stand-in worker from a generated
// 60-second source is opened in the Edit Workspace (WebKitGTK, driven by WebKitWebDriver under the
// Xvfb display that playhead.sh starts), and N moves by the keys L and J are timed in the page,
// each from the key event to the moved playhead's box after React's render (style and layout
// forced by reading it), one move every 17 ms. Prints the median, p90 and max in ms.
//
//   node bench/playhead.mjs   (through bench/playhead.sh, which sets HOME, DISPLAY and the binary)
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { BINARY, clickButton, openMainWindow, runTool, test, waitFor } from "../tests/e2e/webdriver.mjs";

const MOVES = Number(process.env.BENCH_MOVES) || 200;
const HOME = process.env.HOME;

await test(`${MOVES} playhead moves in the real Edit Workspace`, async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const video = path.join(HOME, "Bench Playhead.mp4");
  runTool(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "testsrc=duration=60:size=320x240:rate=25",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc='0.8*(between(t,20,35))*sin(2*PI*440*t)':s=22050:d=60",
      "-map",
      "0:v",
      "-map",
      "1:a",
      "-t",
      "60",
      "-pix_fmt",
      "yuv420p",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-c:a",
      "aac",
      video,
    ],
    "making the source",
  );
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  await waitFor("the dashboard", () => driver.execute("return document.body.innerText.includes('Belum ada hasil');"));
  const settings = {
    clip_count: 1,
    timing_mode: "custom",
    custom_min_duration: 10,
    custom_max_duration: 10,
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
      "localStorage.setItem('zedodavivir.queue', JSON.stringify([{id: 'bench-playhead', label: 'Bench Playhead', source: 'local', value: video," +
      " resumeKey: 'bench-playhead-resume', status: 'waiting', progress: 0, options, origin: 'dashboard', customized: false, attempt: 0}]));" +
      "window.__benchOldPage = true; location.reload();",
    [video, settings],
  );
  await waitFor("the resume banner", () =>
    driver.execute("return !window.__benchOldPage && document.body.innerText.includes('Pekerjaan dari sesi sebelumnya masih menunggu');"),
  );
  assert.equal(await clickButton(driver, "Lanjutkan Semua"), true);
  await waitFor("the finished clip", () => driver.execute("return document.querySelectorAll('.results-panel .clip-tile').length === 1;"), {
    timeout: 180000,
    interval: 250,
  });
  await waitFor(
    "the finished queue item",
    async () => {
      const stored = await driver.execute("return localStorage.getItem('zedodavivir.queue');");
      return (stored ? JSON.parse(stored) : []).find((entry) => entry.id === "bench-playhead")?.status === "completed";
    },
    { timeout: 180000, interval: 250 },
  );
  assert.equal(await clickButton(driver, "Edit ▾", [".results-panel .clip-tile", 0]), true);
  assert.equal(await clickButton(driver, "Edit Video", [".results-panel .clip-tile", 0]), true);
  const label = await waitFor("the editor window", async () => {
    const labels = await driver.inPage("return await shell.invoke('plugin:window|get_all_windows');");
    return labels.ok ? labels.value.find((l) => l.startsWith("editor-")) : null;
  });
  await driver.switchTo(await waitFor("the editor window's handle", () => driver.handleOf(label)));
  // The whole timeline: the assets answered (no more loading hints) and the video has data.
  await waitFor(
    "the loaded timeline",
    () =>
      driver.execute(
        "return !!document.querySelector('[data-testid=playhead]') && !!document.querySelector('[data-testid=waveform]')" +
          " && !document.body.innerText.includes('Menyiapkan');",
      ),
    { timeout: 60000, interval: 200 },
  );

  const took = await driver.executeAsync(
    `const [moves, done] = arguments;
     const playhead = () => document.querySelector("[data-testid=playhead]");
     const took = [];
     (async () => {
       for (let i = 0; i < moves; i++) {
         const before = playhead().style.left;
         const began = performance.now();
         window.dispatchEvent(new KeyboardEvent("keydown", { key: i % 4 < 2 ? "l" : "j", bubbles: true }));
         await new Promise((resolve) => queueMicrotask(resolve));
         playhead().getBoundingClientRect();
         took.push(performance.now() - began);
         if (playhead().style.left === before) return done({ error: "move " + i + " did not move the playhead" });
         // One move a frame's time apart (the window's animation frames are not reliable under Xvfb).
         await new Promise((resolve) => setTimeout(resolve, 17));
       }
       done(took);
     })();`,
    [MOVES],
  );
  assert.ok(Array.isArray(took), JSON.stringify(took));
  const sorted = [...took].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(
    `playhead move in the real program (${MOVES} moves): median ${at(0.5).toFixed(2)} ms, p90 ${at(0.9).toFixed(2)} ms, max ${sorted.at(-1).toFixed(2)} ms; load average ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`,
  );
});

// A real AVI recording (XviD video with AC3 sound) plays in the Edit Workspace with the editor's
// default "Loop rentang" and "Preview hanya rentang trim": the source monitor plays the MP4 copy
// the worker makes beside the timeline assets (the media engine seeks in an AVI slowly and
// imprecisely), its first frames after Play come within 2 s, and after the trim end it loops back
// to the trim start and plays on within 2 s again. The times are measured in the page from the
// click and the video's own clock.
// e2e-time-limit: 180
import assert from "node:assert/strict";
import fs from "node:fs";
import { finishedResult, historyEntry } from "./finished_result.mjs";
import { openClipEditor, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const RECORDING = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";
const START = 2.56;
const LENGTH = 6;
// A stall shows as many seconds; the 2 s a user may wait for the first frames, stretched on a
// slow machine as every limit is.
const FIRST_FRAMES_MS = scaled(2000);

await test("a real AVI recording plays in the Edit Workspace with the default range toggles", async (keep) => {
  if (!fs.existsSync(RECORDING)) throw new Error(`${RECORDING} is missing: install the opencv-doc package`);
  const { folder, metadata } = finishedResult("Rekaman AVI", "megamind.avi", {
    start: START,
    copyOf: RECORDING,
    sourceMetadata: { duration: 11.26, width: 720, height: 528, frame_rate: 23.976 },
  });
  const entry = historyEntry("recording-avi", "Rekaman AVI", { folder, metadata });
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  await driver.execute(
    "localStorage.setItem('zedodavivir.history', JSON.stringify(arguments[0])); window.__e2eOldPage = true; location.reload();",
    [[entry]],
  );
  await waitFor("the reloaded page", () => driver.execute("return !window.__e2eOldPage && !!document.querySelector('nav');"));
  await driver.execute("[...document.querySelectorAll('nav button')].find((b) => b.textContent.includes('Riwayat')).click();");
  await waitFor("the history card's Buka Hasil", () =>
    driver.execute(
      "const b = [...document.querySelectorAll('.history-card button')].find((b) => b.textContent.trim() === 'Buka Hasil');" +
        "if (!b) return false; b.click(); return true;",
    ),
  );
  await waitFor("the clip on the dashboard", () => driver.execute("return !!document.querySelector('.results-panel .clip-tile');"), {
    timeout: 20000,
  });
  await openClipEditor(driver);

  // The toggles stay at their defaults; the source monitor shows the MP4 copy's first frame at the
  // trim start. The element's ready state changes before its "loadedmetadata" handler, which places
  // the copy, has run (under load, for a while): the copy is waited for at the trim start.
  const toggles = await waitFor("the playback copy loaded at the trim start with the default toggles", () =>
    driver.execute(
      "const v = document.querySelector('[data-testid=source-video]');" +
        "if (!v || !decodeURIComponent(v.currentSrc).endsWith('/playback.mp4') || v.readyState < 2 || v.seeking) return null;" +
        "if (Math.abs(v.currentTime - arguments[0]) >= 0.1) return null;" +
        "const pressed = (t) => [...document.querySelectorAll('button')].find((b) => b.textContent.includes(t))?.getAttribute('aria-pressed');" +
        "return {loop: pressed('Loop rentang'), rangeOnly: pressed('rentang trim'), time: v.currentTime};",
      [START],
    ),
  ).catch(async (error) => {
    const video = await driver.execute(
      "const v = document.querySelector('[data-testid=source-video]');" +
        "return v && {src: v.currentSrc, ready: v.readyState, seeking: v.seeking, time: v.currentTime, error: v.error && v.error.code, message: v.error && v.error.message};",
    );
    throw new Error(`${error.message}; the video: ${JSON.stringify(video)}`);
  });
  assert.deepEqual([toggles.loop, toggles.rangeOnly], ["true", "true"], JSON.stringify(toggles));

  // From the click, the page notes when the video's clock first shows playback inside the range
  // and, after the loop back, inside the range again.
  await driver.execute(
    "const v = document.querySelector('[data-testid=source-video]'); v.muted = true;" +
      "const start = arguments[0], end = arguments[0] + arguments[1];" +
      "const seen = window.__aviSeen = {clicked: performance.now(), first: null, looped: null, loopedAt: null, last: 0};" +
      "let max = 0;" +
      "const watch = () => { const t = v.currentTime; const now = performance.now();" +
      "  if (!seen.first && !v.paused && t >= start + 0.25 && t < end) seen.first = now;" +
      "  if (seen.first && !seen.loopedAt && max > end - 0.5 && t < start + 0.2) seen.loopedAt = now;" +
      "  if (seen.loopedAt && !seen.looped && !v.paused && t >= start + 0.25 && t < end - 0.5) seen.looped = now;" +
      "  max = Math.max(max, t); seen.last = t; requestAnimationFrame(watch); };" +
      "requestAnimationFrame(watch); document.querySelector('.ew-play').click();",
    [START, LENGTH],
  );
  const seen = await waitFor(
    "playback through the range and again after the loop",
    () => driver.execute("const s = window.__aviSeen; return s.looped ? s : null;"),
    { timeout: 30000, interval: 200 },
  ).catch(async (error) => {
    const state = await driver.execute(
      "const v = document.querySelector('[data-testid=source-video]');" +
        "return {seen: window.__aviSeen, paused: v.paused, time: v.currentTime, seeking: v.seeking, ready: v.readyState, timecode: document.querySelector('[data-testid=timecode]')?.textContent};",
    );
    throw new Error(`${error.message}; the video: ${JSON.stringify(state)}`);
  });
  const firstFrames = seen.first - seen.clicked;
  const afterLoop = seen.looped - seen.loopedAt;
  console.log(`# first frames after ${Math.round(firstFrames)} ms, playing again ${Math.round(afterLoop)} ms after the loop`);
  assert.ok(firstFrames <= FIRST_FRAMES_MS, `the first frames came ${Math.round(firstFrames)} ms after Play`);
  assert.ok(afterLoop <= FIRST_FRAMES_MS, `playback went on ${Math.round(afterLoop)} ms after the loop back`);
});

// The Edit Workspace in the real program with a clip made by the stand-in worker built beside it:
// the source plays and seeks through the local-file origin, the filmstrip and the waveform arrive
// from the host's timeline assets, keyboard shortcuts move the playhead and set the trim, closing
// with changes asks and "Simpan draft" keeps them; after a restart of the program the clip,
// reopened from History, starts from that draft.
// e2e-time-limit: 300
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { BINARY, clickButton, clickButtonThatCloses, openClipEditor, openMainWindow, press, runTool, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;

// 12 s of 320x240 H.264 video whose sound is loud in two bursts (the worker cuts clips there).
function makeVideo(file) {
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
    "making the test video",
  );
}

const fieldValue = (driver, name) =>
  driver.execute(
    "return [...document.querySelectorAll('.ew-field')].find((f) => f.querySelector('span').textContent === arguments[0])?.querySelector('input').value ?? null;",
    [name],
  );

async function openEditor(driver) {
  const { handle } = await openClipEditor(driver);
  await waitFor("the editor's context", () => fieldValue(driver, "Start"), { timeout: 30000 });
  return handle;
}

await test("a trimmed clip's draft survives closing and a restart of the program (stand-in worker)", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const video = path.join(HOME, "Rapat Draft.mp4");
  makeVideo(video);

  let { driver, main } = await openMainWindow(keep, { afterSplash: true });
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
      "const stored = JSON.parse(localStorage.getItem('zedodavivir.settings') || '{}');" +
      "const options = {...stored, ...settings};" +
      "localStorage.setItem('zedodavivir.settings', JSON.stringify(options));" +
      "localStorage.setItem('zedodavivir.queue', JSON.stringify([{id: 'e2e-draft', label: 'Rapat Draft', source: 'local', value: video," +
      " resumeKey: 'e2e-draft-resume', status: 'waiting', progress: 0, options, origin: 'dashboard', customized: false, attempt: 0}]));" +
      "window.__e2eOldPage = true; location.reload();",
    [video, settings],
  );
  await waitFor("the resume banner", () =>
    driver.execute("return !window.__e2eOldPage && document.body.innerText.includes('Pekerjaan dari sesi sebelumnya masih menunggu');"),
  );
  assert.equal(await clickButton(driver, "Lanjutkan Semua"), true);
  await waitFor("the finished clip", () => driver.execute("return document.querySelectorAll('.results-panel .clip-tile').length === 1;"), {
    timeout: 90000,
    interval: 250,
  });
  await waitFor(
    "the finished queue item",
    async () => {
      const stored = await driver.execute("return localStorage.getItem('zedodavivir.queue');");
      return (stored ? JSON.parse(stored) : []).find((entry) => entry.id === "e2e-draft")?.status === "completed";
    },
    { timeout: 30000 },
  );

  let editor = await openEditor(driver);
  const opened = { start: await fieldValue(driver, "Start"), end: await fieldValue(driver, "End") };

  // The source plays through the local-file origin, and seeking moves it.
  const playing = await waitFor(
    "the source video to play",
    () =>
      driver.execute(
        "const v = document.querySelector('[data-testid=source-video]'); if (!v) return null;" +
          "if (v.error) return {error: v.error.code}; v.muted = true;" +
          "if (v.paused) document.querySelector('.ew-play').click();" +
          "return v.currentTime > 0.3 && !v.paused ? {src: v.currentSrc, time: v.currentTime} : null;",
      ),
    { timeout: 20000, interval: 200 },
  );
  assert.equal(playing.error, undefined, `the video failed: ${JSON.stringify(playing)}`);
  assert.match(playing.src, /^http:\/\/127\.0\.0\.1:\d+\//);
  await press(driver, "k");
  await waitFor("the video paused", () => driver.execute("return document.querySelector('[data-testid=source-video]').paused;"), {
    timeout: 5000,
  });
  await press(driver, "\uE011"); // Home: the playhead to the trim start
  await press(driver, "l", "l"); // two seconds on
  const seeked = await waitFor("the video to seek", () =>
    driver.execute(
      "const v = document.querySelector('[data-testid=source-video]'); const t = document.querySelector('[data-testid=timecode]').textContent;" +
        "return !v.seeking && v.readyState >= 2 ? {time: v.currentTime, timecode: t} : null;",
    ),
  );

  // The filmstrip frames and the waveform come from the host's timeline assets.
  await waitFor(
    "the filmstrip and the waveform",
    () =>
      driver.execute(
        "const imgs = [...document.querySelectorAll('.ew-filmstrip img')];" +
          "return imgs.length > 0 && imgs.every((i) => i.complete && i.naturalWidth > 0) && !!document.querySelector('[data-testid=waveform]');",
      ),
    { timeout: 60000, interval: 250 },
  ).catch(async (error) => {
    const src = await driver.execute("return document.querySelector('.ew-filmstrip img').src;");
    const response = await fetch(src).catch((e) => ({ status: String(e) }));
    const fetched = [response.status, response.headers?.get?.("content-type"), src.split("%2F").pop()];
    const file = decodeURIComponent(src.replace(/^http:\/\/[^/]+\/[^/]+\//, ""));
    fetched.push(file, fs.existsSync(file) ? fs.statSync(file).size : "missing");
    const state = await driver.execute(
      "return {hints: document.querySelector('.ew-asset-hints')?.innerText, images: [...document.querySelectorAll('.ew-filmstrip img')].map((i) => [i.src, i.complete, i.naturalWidth]), wave: !!document.querySelector('[data-testid=waveform]')};",
    );
    throw new Error(`${error.message}: ${JSON.stringify(fetched)} ${JSON.stringify(state).slice(0, 300)}`);
  });

  // Shortcuts: "?" shows the list; I sets the start at the playhead; Escape hides the list first.
  await press(driver, "?");
  await waitFor("the shortcut list", () => driver.execute("return !!document.querySelector('.ew-shortcuts');"), { timeout: 5000 });
  await press(driver, "i");
  // The key reaches the page a moment after the driver's answer on a loaded machine.
  const atPlayhead = seeked.timecode.split(" / ")[0];
  const start = await waitFor(
    "the start at the playhead",
    async () => {
      const value = await fieldValue(driver, "Start");
      return value === atPlayhead ? value : null;
    },
    { timeout: 5000 },
  ).catch(() => fieldValue(driver, "Start"));
  assert.equal(start, atPlayhead);
  assert.notEqual(start, opened.start);
  await press(driver, "\uE00C"); // Escape
  await waitFor("the shortcut list hidden", () => driver.execute("return !document.querySelector('.ew-shortcuts');"), { timeout: 5000 });
  assert.equal(await driver.execute("return !document.querySelector('[role=alertdialog]');"), true);
  assert.equal(await driver.execute("return document.querySelector('[data-testid=dirty]').textContent;"), "Ada perubahan belum dirender");

  // Closing with the change asks; "Simpan draft" keeps it and closes the window.
  await press(driver, "\uE00C");
  await waitFor("the close dialog", () =>
    driver.execute("return document.body.innerText.includes('Ada perubahan edit yang belum dirender.');"),
  );
  assert.equal(await clickButtonThatCloses(driver, "Simpan draft"), true);
  await waitFor("the editor window to close", async () => !(await driver.handles()).includes(editor));
  await driver.switchTo(main);
  // Retried: right after a window closed, the driver has answered "Could not parse script result".
  const drafts = await waitFor("the stored drafts", () =>
    driver.execute(
      "return Object.keys(localStorage).filter((k) => k.startsWith('zedodavivir.trim-draft.')).map((k) => [k, JSON.parse(localStorage.getItem(k))]);",
    ),
  );
  assert.equal(drafts.length, 1, JSON.stringify(drafts));

  // Restart: the program ends with its session and starts again on the same HOME.
  await driver.stop();
  ({ driver, main } = await openMainWindow(keep, { afterSplash: true }));
  await driver.execute("[...document.querySelectorAll('nav button')].find((b) => b.textContent.includes('Riwayat')).click();");
  await waitFor("the history card", () => driver.execute("return document.body.innerText.includes('1 job tersimpan');"));
  assert.equal(await clickButton(driver, "Buka Hasil"), true);
  await waitFor(
    "the clip loaded again",
    () => driver.execute("return document.querySelectorAll('.results-panel .clip-tile').length === 1;"),
    {
      timeout: 20000,
    },
  );
  editor = await openEditor(driver);
  assert.equal(await fieldValue(driver, "Start"), start, "the draft's start");
  assert.equal(await fieldValue(driver, "End"), opened.end);
  assert.equal(await driver.execute("return document.querySelector('[data-testid=dirty]').textContent;"), "Ada perubahan belum dirender");
});

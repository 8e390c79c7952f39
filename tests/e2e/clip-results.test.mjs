// Clip results in the real program, with the stand-in worker built beside it: a queued local video
// becomes clips that show on the dashboard with their thumbnails; one plays inside the page
// through the local-file origin; "Folder" and "Folder Hasil" reach the desktop opener (a
// recording `gio` put first on PATH); a clip leaves the panel (and, once the host can review
// clips, is deleted from disk after the confirmation); "Edit Video" opens the Edit Workspace
// window with that clip at the window size the host gives it, and its close button closes it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { BINARY, clickButton, openMainWindow, recordingOpener, runTool, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;

// 13 s of 320x240 H.264 video whose sound is loud in two bursts (the worker cuts clips there; the
// last second leaves room for the second clip's tail).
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
      "testsrc=duration=13:size=320x240:rate=15",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc='0.8*(between(t,2,5)+between(t,8,11))*sin(2*PI*440*t)':s=22050:d=13",
      "-map",
      "0:v",
      "-map",
      "1:a",
      "-t",
      "13",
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

const TILES = ".results-panel .clip-tile";
const tile = (n) => `document.querySelectorAll('${TILES}')[${n}]`;

await test("a job's clips show on the dashboard, play, open the folder and the Edit Workspace (stand-in worker)", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const work = fs.mkdtempSync(path.join(HOME, "e2e-results-"));
  const video = path.join(HOME, "Rapat Hasil.mp4");
  makeVideo(video);
  const bin = path.join(work, "bin");
  fs.mkdirSync(bin);
  const openerLog = recordingOpener(bin);
  process.env.PATH = `${bin}:${process.env.PATH}`;

  const { driver, main } = await openMainWindow(keep, { afterSplash: true });
  await waitFor("the dashboard", () => driver.execute("return document.body.innerText.includes('Belum ada hasil');"));

  // A waiting local item in the stored queue: the page offers to continue it after a reload.
  const settings = {
    clip_count: 2,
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
      "localStorage.setItem('zedodavivir.queue', JSON.stringify([{id: 'e2e-item', label: 'Rapat Hasil', source: 'local', value: video," +
      " resumeKey: 'e2e-resume', status: 'waiting', progress: 0, options, origin: 'dashboard', customized: false, attempt: 0}]));" +
      "window.__e2eOldPage = true; location.reload();",
    [video, settings],
  );
  await waitFor("the resume banner", () =>
    driver.execute("return !window.__e2eOldPage && document.body.innerText.includes('Pekerjaan dari sesi sebelumnya masih menunggu');"),
  );
  assert.equal(await clickButton(driver, "Lanjutkan Semua"), true);

  // The clips appear as the worker finishes them, with their thumbnails.
  await waitFor(
    "two finished clips in the results panel",
    () =>
      driver.execute(
        "const tiles = [...document.querySelectorAll('.results-panel .clip-tile')];" +
          "return tiles.length === 2 && tiles.every((t) => t.querySelector('img.clip-thumbnail'));",
      ),
    { timeout: 90000, interval: 250 },
  );
  await waitFor("the thumbnails to load", () =>
    driver.execute("return [...document.querySelectorAll('img.clip-thumbnail')].every((i) => i.complete && i.naturalWidth > 0);"),
  );
  const item = await waitFor(
    "the finished queue item",
    async () => {
      const stored = await driver.execute("return localStorage.getItem('zedodavivir.queue');");
      const found = (stored ? JSON.parse(stored) : []).find((entry) => entry.id === "e2e-item");
      return found?.status === "completed" ? found : null;
    },
    { timeout: 30000 },
  );
  const metadata = JSON.parse(fs.readFileSync(item.metadataPath, "utf8"));
  const clipPaths = metadata.clips.map((clip) => clip.path);
  assert.equal(clipPaths.length, 2);
  assert.equal(await driver.execute(`return ${tile(0)}.querySelector('strong').textContent;`), "01 - Rapat Hasil");

  // The first clip plays inside the page from the local-file origin.
  await driver.execute(`${tile(0)}.querySelector('.clip-media').click();`);
  const playing = await waitFor(
    "the first clip to play",
    () =>
      driver.execute(
        "const v = document.querySelector('video.clip-video'); if (!v) return null;" +
          "if (v.error) return {error: v.error.code}; v.muted = true; if (v.paused) v.play().catch(() => {});" +
          "return v.currentTime > 0.3 ? {src: v.currentSrc, width: v.videoWidth, duration: v.duration} : null;",
      ),
    { timeout: 20000, interval: 200 },
  );
  assert.equal(playing.error, undefined, `the video failed: ${JSON.stringify(playing)}`);
  assert.match(playing.src, /^http:\/\/127\.0\.0\.1:\d+\//);
  assert.ok(playing.width > 0 && Math.abs(playing.duration - 5) < 1, JSON.stringify(playing));

  // "Folder" reveals the clip; "Folder Hasil" opens the result folder: both through the opener.
  assert.equal(await clickButton(driver, "Folder", [TILES, 1]), true);
  assert.equal(await clickButton(driver, "Folder Hasil"), true);
  const opened = await waitFor("the opener's two calls", () => {
    const lines = fs.existsSync(openerLog) ? fs.readFileSync(openerLog, "utf8").trim().split("\n") : [];
    return lines.length >= 2 ? lines : null;
  });
  const folder = fs.realpathSync(path.dirname(clipPaths[1]));
  assert.deepEqual(
    opened.map((line) => line.replace(/^open /, "")).map((p) => fs.realpathSync(p)),
    [folder, fs.realpathSync(item.outputDir)],
  );

  // "Edit CapCut" is offered only where CapCut's draft folder exists (the host looks under the
  // local application data folder, else the XDG data folder), asked each time the menu opens.
  const menuItems = () => driver.execute(`return [...${tile(0)}.querySelectorAll('[role=menuitem]')].map((b) => b.textContent.trim());`);
  const dataHome = process.env.LOCALAPPDATA || process.env.XDG_DATA_HOME || path.join(HOME, ".local", "share");
  const drafts = path.join(dataHome, "CapCut", "User Data", "Projects", "com.lveditor.draft");
  assert.equal(fs.existsSync(drafts), false);
  assert.equal(await clickButton(driver, "Edit ▾", [TILES, 0]), true);
  const shown = await waitFor("the edit menu", async () => {
    const items = await menuItems();
    return items.length ? items : null;
  });
  assert.deepEqual(shown, ["Edit Video"]);
  assert.equal(await clickButton(driver, "Edit ▾", [TILES, 0]), true);
  fs.mkdirSync(drafts, { recursive: true });
  assert.equal(await clickButton(driver, "Edit ▾", [TILES, 0]), true);
  await waitFor("Edit CapCut offered", async () => (await menuItems()).join() === "Edit CapCut,Edit Video");
  assert.equal(await clickButton(driver, "Edit ▾", [TILES, 0]), true);
  fs.rmSync(path.join(dataHome, "CapCut"), { recursive: true });

  // "Edit Video" opens the Edit Workspace window with the first clip's data.
  assert.equal(await clickButton(driver, "Edit ▾", [TILES, 0]), true);
  assert.equal(await clickButton(driver, "Edit Video", [TILES, 0]), true);
  const editorLabel = await waitFor("the editor window", async () => {
    const labels = await driver.inPage("return await shell.invoke('plugin:window|get_all_windows');");
    return labels.ok ? labels.value.find((label) => label.startsWith("editor-")) : null;
  });
  const editor = await waitFor("the editor window's handle", () => driver.handleOf(editorLabel));
  await waitFor("the editor's clip", () =>
    driver.execute(
      "return document.querySelector('.ew-identity h1')?.textContent === 'Rapat Hasil' && !!document.querySelector('.ew-field input');",
    ),
  );
  const size = await driver.rect();
  assert.ok(Math.abs(size.width - 1440) <= 2 && Math.abs(size.height - 900) <= 40, `editor window size ${JSON.stringify(size)}`);
  assert.equal(
    await driver.execute("const b = document.querySelector('button[aria-label=\"Tutup Edit Workspace\"]'); b.click(); return true;"),
    true,
  );
  await waitFor("the editor window to close", async () => !(await driver.handles()).includes(editor));
  await driver.switchTo(main);
  assert.equal(
    await driver.execute("return Object.keys(localStorage).filter((k) => k.startsWith('zedodavivir.editor-launch:')).length;"),
    0,
    "the launch record is gone with the window",
  );

  // Deleting the second clip.
  assert.equal(await clickButton(driver, "Hapus ▾", [TILES, 1]), true);
  const permanent = await driver.execute(
    `const b = [...${tile(1)}.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Hapus Permanen'); return {disabled: b.disabled, title: b.title};`,
  );
  assert.equal(permanent.disabled, false, "the host reviews clips: permanent delete is offered");
  assert.equal(await clickButton(driver, "Hapus Permanen", [TILES, 1]), true);
  await waitFor("the confirmation", () => driver.execute("return document.body.innerText.includes('Hapus Clip 2 dari hasil?');"));
  assert.equal(fs.existsSync(clipPaths[1]), true, "nothing is deleted before the confirmation");
  assert.equal(await clickButton(driver, "Hapus Permanen", "[role=dialog]"), true);
  await waitFor("the clip file to be deleted", () => !fs.existsSync(clipPaths[1]), { timeout: 30000 });

  // History lists the job, and reloads its clips.
  await driver.execute("[...document.querySelectorAll('nav button')].find((b) => b.textContent.includes('Riwayat')).click();");
  await waitFor("the history card", () => driver.execute("return document.body.innerText.includes('1 job tersimpan');"));
  assert.equal(await clickButton(driver, "Buka Hasil"), true);
  await waitFor("the clips loaded again", () =>
    driver.execute("return document.body.innerText.includes('klip dari Rapat Hasil dimuat kembali.');"),
  );
  fs.rmSync(work, { recursive: true, force: true });
});

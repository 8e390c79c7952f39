// The Edit Workspace's tools in the real program with a clip made by the stand-in worker: the
// framing tool's zoom reaches the draft; the
// intro tool's card picture is rendered by the host's intro preview; "Salin prompt AI" copies
// through the web view's clipboard; the identity tool's correction lands in the draft; the audio
// tool's song, chosen in the native file dialog (answered through the program's test switch),
// reaches the draft and the preview, whose music follows the video and is re-seeked when it
// drifts.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { BINARY, clickButton, editorTab, openMainWindow, scaled, setField, test, trimDraft, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
// The program answers its next file dialog from this file (automated runs only).
const DIALOG_ANSWER = path.join(HOME, "dialog-answer.json");
process.env.TARVONI_TEST_DIALOG_ANSWER = DIALOG_ANSWER;

function makeSong(file) {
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
      "sine=frequency=330:duration=20:sample_rate=22050",
      "-c:a",
      "pcm_s16le",
      file,
    ],
    { encoding: "utf8", timeout: scaled(30000) },
  );
  assert.equal(result.status, 0, `making the test song: ${result.error ?? ""}${result.stderr}`);
}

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

await test("framing, intro, prompt copy and identity work in the real editor", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const video = path.join(HOME, "Rapat Alat.mp4");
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
      "localStorage.setItem('zedodavivir.queue', JSON.stringify([{id: 'e2e-tools', label: 'Rapat Alat', source: 'local', value: video," +
      " resumeKey: 'e2e-tools-resume', status: 'waiting', progress: 0, options, origin: 'dashboard', customized: false, attempt: 0}]));" +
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
      return (stored ? JSON.parse(stored) : []).find((entry) => entry.id === "e2e-tools")?.status === "completed";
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

  // Framing: zoom 2 for the whole clip.
  assert.equal(await editorTab(driver, "Framing"), true);
  await waitFor("the framing panel", () => driver.execute("return !!document.querySelector('.ew-tool-framing');"));
  const zoom = "document.querySelector('.ew-tool-framing input[type=range]')";
  assert.equal(await setField(driver, ".ew-tool-framing input[type=range]", "2"), "2");
  assert.equal(await driver.execute(`return ${zoom}.value;`), "2");

  // Intro: the default card, then its picture from the host's intro preview.
  assert.equal(await editorTab(driver, "Intro"), true);
  await driver.execute("document.querySelector('.ew-tool-intro input[type=checkbox]').click();");
  const asked = Date.now();
  let seen = null;
  const card = await waitFor(
    "the intro card picture",
    async () => {
      seen = await driver.execute(
        "const tool = document.querySelector('.ew-tool-intro'); const box = tool && tool.querySelector('input[type=checkbox]');" +
          "const selected = document.querySelector('[aria-label=\"Alat editor\"] [role=tab][aria-selected=true]');" +
          "const img = document.querySelector('.ew-intro-card img'); const err = document.querySelector('.ew-intro-card .ew-problem');" +
          "if (err) return {error: err.textContent};" +
          "if (img && img.complete && img.naturalWidth > 0) return {width: img.naturalWidth, height: img.naturalHeight};" +
          "return {waiting: true, tool: !!tool, on: box ? box.checked : null, tab: selected ? selected.textContent : null, card: !!document.querySelector('.ew-intro-card')};",
      );
      return seen.waiting ? null : seen;
    },
    // The worker renders the card with ffmpeg while both monitors decode video: slow on two busy cores.
    { timeout: 90000, interval: 250 },
  ).catch((error) => {
    throw new Error(`${error.message}; last seen: ${JSON.stringify(seen)}`);
  });
  console.log(`# the intro card showed ${Date.now() - asked} ms after the intro was switched on`);
  assert.equal(card.error, undefined, `the intro preview failed: ${card.error}`);
  assert.ok(card.height > card.width, JSON.stringify(card));

  // The AI prompt goes to the clipboard.
  // A real click through WebDriver: the web view lets a page write the clipboard only in answer to
  // the user's own input, which a script's click() is not.
  const found = await driver.request("POST", driver.s("/element"), {
    using: "xpath",
    value: "//button[normalize-space()='Salin prompt AI']",
  });
  await driver.request("POST", driver.s(`/element/${Object.values(found)[0]}/click`), {});
  const copied = await waitFor("the copy message", () =>
    driver.execute("const m = document.querySelector('.ew-tool-intro .ew-tool-message'); return m ? m.textContent : null;"),
  );
  assert.equal(copied, "Prompt disalin — tempel ke AI, lalu masukkan judul & narasi pilihan Anda");

  // Identity: a full-frame correction over the first seconds of the trim.
  assert.equal(await editorTab(driver, "Identity"), true);
  await waitFor("the identity tool", () => driver.execute("return !!document.querySelector('.ew-tool-identity select');"));
  await setField(driver, ".ew-tool-identity select", "source_full");
  assert.equal(await clickButton(driver, "Terapkan Koreksi"), true);
  const identityMessage = () => driver.execute("return document.querySelector('.ew-tool-identity .ew-tool-message')?.textContent;");
  await waitFor(
    "the added correction",
    async () => (await identityMessage()) === "Koreksi ditambahkan. Render Ulang untuk menerapkannya.",
  ).catch(async (error) => {
    throw new Error(`${error.message}; the tool said: ${await identityMessage()}`);
  });

  const saved = await waitFor("the draft with the tools' changes", async () => {
    const d = await trimDraft(driver);
    return d && d.intro && d.automationCorrections?.length ? d : null;
  });
  assert.equal(saved.cropZoom, 2);
  assert.equal(saved.intro.layout, "framed");
  assert.equal(saved.automationCorrections[0].layout, "source_full");

  // Audio: the song comes from the native file dialog, answered through the program's test switch.
  const song = path.join(HOME, "Alan Uji - Terang [NCS Release].wav");
  makeSong(song);
  assert.equal(await editorTab(driver, "Audio"), true);
  // A scripted answer that is not a path is refused; a cancelled dialog changes nothing.
  fs.writeFileSync(DIALOG_ANSWER, "5");
  assert.deepEqual(await driver.inPage("return shell.invoke('plugin:dialog|open', {options: {}});"), {
    ok: false,
    error: "scripted dialog answer must be a path, a list of paths or null",
  });
  fs.writeFileSync(DIALOG_ANSWER, "null");
  assert.equal(await clickButton(driver, "Pilih file musik"), true);
  await waitFor("the cancelled dialog", () => !fs.existsSync(DIALOG_ANSWER));
  await driver.hostRoundTrip();
  assert.equal(await driver.execute("return !!document.querySelector('.ew-tool-audio .ew-card, .ew-tool-audio .ew-tool-message');"), false);
  fs.writeFileSync(DIALOG_ANSWER, JSON.stringify(song));
  assert.equal(await clickButton(driver, "Pilih file musik"), true);
  const added = await waitFor("the music message", () =>
    driver.execute("const m = document.querySelector('.ew-tool-audio .ew-tool-message'); return m ? m.textContent : null;"),
  );
  assert.equal(added, "Musik ditambahkan");
  assert.equal(fs.existsSync(DIALOG_ANSWER), false, "the dialog took its answer");
  // The preview's audio element reads the imported copy through the local-file address: its
  // measured length reaches the card and the edit.
  const songCard = await waitFor("the song's measured length", () =>
    driver.execute(
      "const c = document.querySelector('.ew-tool-audio .ew-card'); return c && !c.textContent.includes('Membaca durasi') ? c.textContent : null;",
    ),
  );
  assert.equal(songCard, "Alan Uji - Terang [NCS Release]0:20.0 · NCS");
  const withMusic = await waitFor("the draft with the music", async () => {
    const d = await trimDraft(driver);
    return d?.backgroundMusic?.duration ? d : null;
  });
  assert.match(withMusic.backgroundMusic.path, /\/cache\/edit-music\/[0-9a-f]{16}\.wav$/);
  assert.equal(withMusic.backgroundMusic.name, "Alan Uji - Terang [NCS Release]");
  assert.equal(withMusic.backgroundMusic.duration, 20);
  assert.match(withMusic.backgroundMusic.credit, /^Song: Alan Uji - Terang \[NCS Release\]\n/);

  // Playing the clip with the music: the song follows the video, and a drift is put right.
  const drift =
    "const v = document.querySelector('[data-testid=source-video]'); const a = document.querySelector('[data-testid=music-preview]');" +
    "return {playing: !v.paused && !a.paused, drift: a.currentTime - (v.currentTime - arguments[0]), video: v.currentTime, music: a.currentTime," +
    " videoPaused: v.paused, musicPaused: a.paused, musicError: a.error && a.error.message, ready: a.readyState};";
  // Muted, as the other playing tests do: the test display has no sound device.
  const mutedPlay =
    "const v = document.querySelector('[data-testid=source-video]'); const a = document.querySelector('[data-testid=music-preview]');" +
    "v.muted = true; a.muted = true; if (v.paused) [...document.querySelectorAll('.ew-tool-audio button')].find((b) => b.textContent.trim() === 'Putar klip dengan musik').click();";
  let last = null;
  const playing = await waitFor(
    "the music playing with the video",
    async () => {
      await driver.execute(mutedPlay);
      last = await driver.execute(drift, [withMusic.start]);
      return last.playing && last.music > 0.3 ? last : null;
    },
    { timeout: 20000, interval: 200 },
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(last)}`);
  });
  assert.ok(Math.abs(playing.drift) < 0.6, JSON.stringify(playing));
  await driver.execute("const a = document.querySelector('[data-testid=music-preview]'); a.currentTime = a.currentTime + 2.5;");
  const mended = await waitFor(
    "the music re-seeked to the video",
    async () => {
      const state = await driver.execute(drift, [withMusic.start]);
      return state.playing && Math.abs(state.drift) < 0.6 ? state : null;
    },
    { timeout: 5000, interval: 100 },
  );
  assert.ok(Math.abs(mended.drift) < 0.6, JSON.stringify(mended));
});

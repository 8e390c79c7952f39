// End to end through the "Multi-Stream" page of the real program, with the stand-in manager and
// a fake yt-dlp serving a generated live-like stream with one loud burst: the compatibility test
// and the stream's start are pressed on the page, the stream's card shows it live, its candidate
// becomes a clip in the page's hook-queue list, and "Hentikan Stream" ends it. With
// RECORD_MANAGER_SESSION=<file> the events the page heard are written there (the Chromium test's
// replayed session comes from such a recording). The hook queue renders a 94 s candidate, which
// takes a few minutes on a busy machine:
// e2e-time-limit: 360
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { alive, clickButton, openMainWindow, scaled, setField, test, textOf, waitFor } from "./webdriver.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const FAKE_LIVE = path.resolve(HERE, "..", "fixtures", "fake_live");
const HOME = process.env.HOME;
const URL = "https://www.twitch.tv/e2epage";

// 130 s of a small picture with a quiet tone and one loud burst at 20 s, as MPEG-TS: the
// candidate (94 s from the start) must lie in closed 10 s segments before the stream pauses.
function makeLiveSource(file) {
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
      "testsrc=duration=130:size=320x180:rate=10",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc='(0.01+0.8*between(t,20,23))*sin(2*PI*440*t)':s=22050:d=130",
      "-shortest",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-g",
      "20",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      "-f",
      "mpegts",
      file,
    ],
    { encoding: "utf8", timeout: scaled(120000) },
  );
  assert.equal(result.status, 0, `making the live source: ${result.error ?? ""}${result.stderr}`);
}

await test("a stream added on the page is watched, its candidate becomes a clip in the hook-queue list, and it stops", async (keep) => {
  const source = path.join(HOME, "live-source.ts");
  makeLiveSource(source);
  const pids = path.join(HOME, "fake-live-pids");
  process.env.PATH = `${FAKE_LIVE}:${process.env.PATH}`;
  process.env.FAKE_LIVE_SOURCE = source;
  process.env.FAKE_LIVE_PIDS = pids;

  const { driver } = await openMainWindow(keep);
  await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
  const recording = await driver.inPage(`
    window.__heard = [];
    for (const event of ['multistream-event', 'multistream-hook-queue']) {
      await shell.invoke('plugin:event|listen', {event,
        handler: shell.transformCallback((e) => window.__heard.push({event, at: Date.now(), payload: e.payload}))});
    }
    return true;`);
  assert.equal(recording.ok, true, JSON.stringify(recording));

  // The page: the compatibility test first.
  assert.equal(await clickButton(driver, "Multi-Stream", "nav"), true);
  await waitFor("the compatibility test", () => clickButton(driver, "Jalankan Tes Kompatibilitas", "[data-multistream-page]"));
  await waitFor("the source form", () => driver.execute("return !!document.getElementById('multistream-source-form');"), {
    timeout: 60000,
  });

  // The stream: the content rights come first, as for a new user; the test just run is the
  // measurement the first-use question asks for, so the start goes on without asking it.
  const submit = () => driver.execute("document.getElementById('multistream-source-form').requestSubmit(); return true;");
  assert.equal(await setField(driver, "#multistream-url", URL), URL);
  await submit();
  await waitFor("the content-rights dialog", () => clickButton(driver, "Saya Mengerti", "[role='dialog']"));

  // A machine whose measured capacity is reached asks first.
  const streamId = await waitFor(
    "the stream's card",
    async () =>
      ((await clickButton(driver, "Lanjutkan Saja", "[data-capacity-warning]")) && null) ||
      driver.execute("return document.querySelector('[data-stream-id]')?.dataset.streamId ?? null;"),
    { timeout: 20000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the page says: ${await textOf(driver, ".status-lines")}`);
  });
  assert.match(streamId, /^[0-9a-f]{12}$/);
  await waitFor("the stream live", async () => (await textOf(driver, `[data-stream-id="${streamId}"] [data-stream-status]`)) === "● LIVE", {
    timeout: 60000,
    interval: 200,
  });
  // The card names the stream and its channel as the manager read them from yt-dlp.
  await waitFor("the stream's title", async () => (await textOf(driver, `[data-stream-id="${streamId}"] h3`)) === "Live e2epage", {
    timeout: 20000,
  });
  assert.match(await textOf(driver, `[data-stream-id="${streamId}"] header`), /e2epage · Twitch/);

  // Its candidate in the hook-queue list, until it is a clip.
  let statuses = [];
  const ready = await waitFor(
    "the clip in the hook-queue list",
    async () => {
      statuses = await driver.execute("return [...document.querySelectorAll('[data-hook-item]')].map((e) => e.dataset.status);");
      if (statuses.includes("FAILED")) throw new Error(`the item failed: ${await textOf(driver, "[data-hook-item]")}`);
      return statuses.includes("READY")
        ? driver.execute("return document.querySelector('[data-hook-item][data-status=READY]').textContent;")
        : null;
    },
    { timeout: 280000, interval: 500 },
  ).catch(async (error) => {
    const heard = await driver.execute(
      "return window.__heard.map((e) => e.payload.type + ':' + (e.payload.event ?? e.payload.status ?? ''));",
    );
    throw new Error(`${error.message}; statuses ${statuses}; heard ${heard.join(", ").slice(0, 3000)}`);
  });
  assert.match(ready, /Live e2epage - Highlight 01/);
  assert.match(ready, /Siap/);
  assert.equal(await textOf(driver, `[data-stream-id="${streamId}"] [data-fact="ready"]`), "1");
  assert.ok(await driver.execute("return document.body.textContent.includes('Klip siap: Live e2epage - Highlight 01');"));
  const snapshot = await driver.inPage("return await shell.invoke('multistream_hook_queue_snapshot');");
  const item = snapshot.value.items.find((entry) => entry.stream_id === streamId);
  assert.ok(item?.output_path && fs.statSync(item.output_path).size > 0, `the clip: ${JSON.stringify(item)}`);

  // Stop it from its card: the card goes when the manager reports the stream removed.
  const readers = fs.readdirSync(pids).map(Number);
  assert.equal(readers.length, 1);
  assert.equal(await clickButton(driver, "Hentikan Stream", `[data-stream-id="${streamId}"]`), true);
  await waitFor(
    "the card to go",
    async () => !(await driver.execute("return !!document.querySelector(arguments[0]);", [`[data-stream-id="${streamId}"]`])),
    { timeout: 20000, interval: 200 },
  );
  await waitFor("the reader to end", () => !alive(readers[0]), { timeout: 10000 });
  await waitFor(
    "the stored sessions",
    async () =>
      JSON.parse((await driver.execute("return window.localStorage.getItem('zedodavivir.multistream-session');")) ?? "[]").length === 0,
  );

  if (process.env.RECORD_MANAGER_SESSION) {
    const heard = await driver.execute("return window.__heard;");
    fs.writeFileSync(process.env.RECORD_MANAGER_SESSION, JSON.stringify({ stream_id: streamId, url: URL, heard }, null, 1));
  }
});

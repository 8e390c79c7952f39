// End to end through the "Hasil Multi-Stream" page of the real program with the stand-in worker:
// two finished clips in the results list are checked by the Quality Gate from their cards,
// selected, and merged with a fade into one video on disk of the expected length; the merged
// clip's own Quality Gate verdict shows on its card.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { clickButton, mediaDuration, openMainWindow, recordStatusLines, scaled, setField, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;

function makeClip(file, seconds, pattern, frequency) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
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
      `${pattern}=size=320x240:rate=25:duration=${seconds}`,
      "-f",
      "lavfi",
      "-i",
      `sine=frequency=${frequency}:duration=${seconds}`,
      "-c:v",
      "libx264",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      "-shortest",
      file,
    ],
    { encoding: "utf8", timeout: scaled(120000) },
  );
  assert.equal(result.status, 0, `making ${file}: ${result.stderr}`);
}

const chip = (driver, selector) =>
  driver.execute("return document.querySelector(arguments[0])?.querySelector('[data-quality-chip]')?.textContent ?? null;", [selector]);

await test("two result clips merged with a fade from the results page give one video, and its verdict shows", async (keep) => {
  const { driver } = await openMainWindow(keep);
  await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
  // Made once the program runs: its start-up tidies the output folder.
  const clips = path.join(HOME, "Videos", "Zedodavivir", "Multi-Stream", "e2e");
  makeClip(path.join(clips, "satu.mp4"), 2, "testsrc", 440);
  makeClip(path.join(clips, "dua.mp4"), 3, "testsrc2", 660);

  const record = (id, file, seconds) => ({
    id,
    type: "highlight",
    title: `Highlight ${id}`,
    path: path.join(clips, file),
    created_at: new Date().toISOString(),
    stream_title: "Stream Uji",
    duration: seconds,
    quality: { status: "pending", reasons: [] },
  });
  await driver.execute(
    "localStorage.setItem('zedodavivir.multistream-results', JSON.stringify(arguments[0]));" +
      "localStorage.setItem('zedodavivir.tutorial-viewed', 'true'); window.__e2eOldPage = true; location.reload();",
    [[record("hook-satu", "satu.mp4", 2), record("hook-dua", "dua.mp4", 3)]],
  );
  await waitFor("the reloaded page", () => driver.execute("return !window.__e2eOldPage && !!document.querySelector('nav');"));
  await waitFor("the results page", () => clickButton(driver, "Hasil Multi-Stream", "nav"));
  await waitFor("the cards", () => driver.execute("return document.querySelectorAll('[data-result-id]').length === 2;"));

  // The Quality Gate from each card: the short, small clips come back for review.
  for (const id of ["hook-satu", "hook-dua"]) assert.equal(await clickButton(driver, "Cek Kualitas", `[data-result-id="${id}"]`), true);
  for (const id of ["hook-satu", "hook-dua"]) {
    await waitFor(`the verdict of ${id}`, async () => /^Perlu review · \d+$/.test((await chip(driver, `[data-result-id="${id}"]`)) ?? ""), {
      timeout: 60000,
      interval: 200,
    }).catch(async (error) => {
      throw new Error(
        `${error.message}; the card says: ${await driver.execute("return document.querySelector(arguments[0])?.textContent;", [`[data-result-id="${id}"]`])}`,
      );
    });
  }

  // Both selected, a fade, a name, and the merge.
  assert.equal(await clickButton(driver, "Pilih Semua", "[data-multistream-results]"), true);
  assert.equal(await setField(driver, "[data-multistream-results] select[aria-label='Transisi']", "fade"), "fade");
  assert.equal(await setField(driver, "[data-multistream-results] input[aria-label='Nama hasil merge']", "Gabungan E2E"), "Gabungan E2E");
  // Notices last a few seconds; on a loaded machine the verdict below can take longer, so what the
  // status lines say is recorded as it changes.
  const statusLines = await recordStatusLines(driver);
  await waitFor("the merge button", () => clickButton(driver, "Gabungkan 2 Klip", "[data-multistream-results]"));

  const merged = await waitFor(
    "the merged card",
    () => driver.execute("return document.querySelector(\"[data-result-id^='merged-']\")?.dataset.resultId ?? null;"),
    { timeout: 120000, interval: 250 },
  ).catch(async (error) => {
    throw new Error(
      `${error.message}; the page says: ${await driver.execute("return document.querySelector('.status-lines')?.textContent + ' / ' + document.querySelector('[data-multistream-results]')?.textContent.slice(0, 600);")}`,
    );
  });
  const verdict = await waitFor(
    "the merged clip's verdict",
    async () => {
      const text = (await chip(driver, `[data-result-id="${merged}"]`)) ?? "";
      return /^(Lolos|Perlu review) · \d+$/.test(text) && text;
    },
    { timeout: 60000, interval: 200 },
  );
  assert.match(verdict, /^(Lolos|Perlu review) · \d+$/);
  // The notice comes once the merged file is saved, which on a loaded machine can be after the
  // verdict: waited for, and found whether it is still shown or has already cleared itself.
  await waitFor("the notice naming the saved merge", () => statusLines.find(/Hasil merge tersimpan: /), {
    timeout: 60000,
    interval: 250,
  }).catch(async (error) => {
    throw new Error(`${error.message} (${await statusLines.seen()})`);
  });

  // The stored record names the file on disk: 2 s and 3 s joined by a 0.5 s fade.
  const stored = await waitFor("the stored merged record", async () => {
    const list = JSON.parse((await driver.execute("return localStorage.getItem('zedodavivir.multistream-results');")) ?? "[]");
    const entry = list.find((item) => item.id === merged);
    return entry?.quality?.status !== "pending" && entry;
  });
  assert.equal(stored.type, "merged");
  assert.deepEqual(
    stored.project.segments.map((segment) => segment.id),
    ["hook-satu", "hook-dua"],
  );
  assert.equal(stored.project.transition, "fade");
  assert.ok(stored.path.includes(path.join("Multi-Stream", "Merged Clips")), stored.path);
  assert.ok(fs.statSync(stored.path).size > 0);
  const seconds = mediaDuration(stored.path);
  assert.ok(Math.abs(seconds - 4.5) < 0.15, `merged length ${seconds}`);
  assert.ok(Math.abs(stored.duration - 4.5) < 0.15, `recorded length ${stored.duration}`);
  // The sources are untouched.
  assert.ok(Math.abs(mediaDuration(path.join(clips, "satu.mp4")) - 2) < 0.1);
});

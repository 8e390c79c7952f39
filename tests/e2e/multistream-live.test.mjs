// End to end with the stand-in manager: a fake yt-dlp on PATH serves a generated live-like
// stream with two loud bursts; the stream is added through the real program; the manager finds
// both bursts, the hook queue turns each candidate into a clip on disk, and "stop" ends the
// processes that read the stream. The manager measures every segment and the hook queue renders
// both clips, which takes a few minutes on a busy machine:
// e2e-time-limit: 420
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { alive, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const FAKE_LIVE = path.resolve(HERE, "..", "fixtures", "fake_live");
const HOME = process.env.HOME;

// 160 s of a small picture with a quiet tone and two loud bursts (at 20 s and at 90 s), as
// MPEG-TS with a key frame every two seconds, like a live stream's transport.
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
      "testsrc=duration=160:size=320x180:rate=10",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc='(0.01+0.8*(between(t,20,23)+between(t,90,93)))*sin(2*PI*440*t)':s=22050:d=160",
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

function processesReading(marker) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").replaceAll("\0", " ");
      if (cmdline.includes(marker)) found.push(`${entry}: ${cmdline}`);
    } catch {}
  }
  return found;
}

await test("a live stream is watched, its two bursts become clips, and stop ends its readers", async (keep) => {
  const source = path.join(HOME, "live-source.ts");
  makeLiveSource(source);
  const pids = path.join(HOME, "fake-live-pids");
  process.env.PATH = `${FAKE_LIVE}:${process.env.PATH}`;
  process.env.FAKE_LIVE_SOURCE = source;
  process.env.FAKE_LIVE_PIDS = pids;

  const { driver } = await openMainWindow(keep);
  const listening = await driver.inPage(`
    window.__live = []; window.__hook = [];
    await shell.invoke('plugin:event|listen', {event: 'multistream-event',
      handler: shell.transformCallback((event) => window.__live.push(event.payload))});
    await shell.invoke('plugin:event|listen', {event: 'multistream-hook-queue',
      handler: shell.transformCallback((event) => window.__hook.push(event.payload))});
    return true;`);
  assert.equal(listening.ok, true, JSON.stringify(listening));

  const before = await driver.inPage("return await shell.invoke('get_multistream_runtime');");
  assert.equal(before.ok, true, JSON.stringify(before));
  assert.deepEqual(
    { ...before.value, buffer_path: undefined },
    { active_streams: [], buffer_path: undefined, detection: null, running: false, safe_capacity: 0 },
  );

  const probe = await driver.inPage("return await shell.invoke('run_multistream_compatibility');");
  assert.equal(probe.ok, true, JSON.stringify(probe));
  assert.ok(probe.value.safe_capacity >= 1, JSON.stringify(probe.value));

  const settings = await driver.inPage(
    "return await shell.invoke('multistream_hook_queue_set_settings', {settings: {output_preset: 'tiktok'}, downloadOutputDir: null, renderOutputDir: null});",
  );
  assert.deepEqual(settings, { ok: true, value: null });

  const started = await driver.inPage("return await shell.invoke('start_multistream', args[0]);", {
    url: "https://www.twitch.tv/e2elive",
    mode: "auto",
    layout: "auto",
    clipLength: 60,
    bufferMinutes: 5,
  });
  assert.equal(started.ok, true, JSON.stringify(started));
  const streamId = started.value;
  assert.match(streamId, /^[0-9a-f]{12}$/);
  // The same channel by another address form is the same stream. (The capacity check comes
  // before that lookup: a busy machine measures a capacity of one, so the second start says
  // "Continue Anyway" first.)
  const again = await driver.inPage("return await shell.invoke('start_multistream', args[0]);", {
    url: "https://twitch.tv/E2ELive/",
    mode: "auto",
    layout: "auto",
    clipLength: 60,
    bufferMinutes: 5,
    force: true,
  });
  assert.deepEqual(again, { ok: true, value: streamId });

  let jobs = [];
  const completed = await waitFor(
    "two clips from the two bursts",
    async () => {
      jobs = (await driver.execute("return window.__hook;")).filter((event) => event.type === "job");
      const failed = jobs.find((event) => event.event === "JOB_FAILED");
      if (failed) throw new Error(`an item failed: ${JSON.stringify(failed.item)}`);
      const done = jobs.filter((event) => event.event === "JOB_COMPLETED");
      return done.length >= 2 ? done : null;
    },
    { timeout: 300000, interval: 500 },
  ).catch(async (error) => {
    const live = await driver.execute("return window.__live;");
    throw new Error(
      `${error.message}; live events: ${JSON.stringify(live).slice(0, 3000)}; jobs: ${JSON.stringify(jobs.map((e) => [e.event, e.item?.error]))}`,
    );
  });
  for (const event of completed) {
    assert.equal(event.item.stream_id, streamId);
    assert.ok(event.item.output_path && fs.statSync(event.item.output_path).size > 0, `the clip ${event.item.output_path}`);
    // The manager's candidate is one the hook queue's clean-up knows.
    assert.match(event.item.path, /\/multistream\/candidates\/[^/]+\.mkv$/, `the candidate ${event.item.path}`);
  }
  const peaks = completed.map((event) => event.item.source_ts).sort((a, b) => a - b);
  assert.ok(peaks[0] >= 19 && peaks[0] <= 24 && peaks[1] >= 89 && peaks[1] <= 94, `burst times ${peaks}`);

  const running = await driver.inPage("return await shell.invoke('get_multistream_runtime');");
  assert.equal(running.value.running, true);
  assert.deepEqual(running.value.active_streams, [streamId]);
  const readerPids = fs.readdirSync(pids).map(Number);
  assert.equal(readerPids.length, 1);
  assert.ok(alive(readerPids[0]), "yt-dlp still reads the live stream");

  const stopped = await driver.inPage("return await shell.invoke('stop_multistream', {streamId: args[0]});", streamId);
  assert.deepEqual(stopped, { ok: true, value: null });
  await waitFor(
    "the stream's end",
    async () => (await driver.execute("return window.__live;")).some((e) => e.type === "stream_removed" && e.stream_id === streamId),
    { timeout: 20000 },
  );
  await waitFor("the readers to be gone", () => !alive(readerPids[0]) && processesReading(`streams/${streamId}`).length === 0, {
    timeout: 10000,
  });
  const after = await driver.inPage("return await shell.invoke('get_multistream_runtime');");
  assert.deepEqual(after.value.active_streams, []);
  assert.equal(after.value.running, true);
});

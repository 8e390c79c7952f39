// End to end with the real worker: a highlight candidate enqueued by command from the page
// becomes a clip made by the worker built beside the program, and the page hears every step of
// it as "multistream-hook-queue" events, one sequence number apart.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { expectRecordedShape } from "./recorded.mjs";
import { BINARY, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const OUTPUT_ROOT = path.join(HOME, "Videos", "Zedodavivir");
const QUEUE_FILE = path.join(HOME, ".local", "share", "com.obrelu.zedodavivir", "multistream", "hook-queue.json");

// A hook-queue clip is at least 60 s long, so the candidate runs a little longer, with a loud
// burst the worker can pick.
function makeCandidate(file) {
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
      "testsrc=duration=64:size=160x120:rate=10",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc='0.8*between(t,20,30)*sin(2*PI*440*t)':s=22050:d=64",
      "-shortest",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      file,
    ],
    { encoding: "utf8", timeout: scaled(60000) },
  );
  assert.equal(result.status, 0, `making the candidate: ${result.error ?? ""}${result.stderr}`);
}

await test("a candidate enqueued by command becomes a clip made by the worker", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const candidates = path.join(HOME, "candidates");
  fs.mkdirSync(candidates, { recursive: true });
  const video = path.join(candidates, "stream01_07.mkv");
  makeCandidate(video);

  const { driver } = await openMainWindow(keep);
  const listening = await driver.inPage(`
    window.__hookEvents = [];
    const handler = shell.transformCallback((event) => window.__hookEvents.push(event.payload));
    await shell.invoke('plugin:event|listen', {event: 'multistream-hook-queue', handler});
    return true;`);
  assert.equal(listening.ok, true, JSON.stringify(listening));

  const before = await driver.inPage("return await shell.invoke('multistream_hook_queue_snapshot');");
  assert.equal(before.ok, true, JSON.stringify(before));
  assert.ok(before.value.seq >= 1, "the restore's snapshot event came first");
  assert.deepEqual(before.value.items, []);
  assert.equal(before.value.concurrency, 2);

  const settings = await driver.inPage(
    "return await shell.invoke('multistream_hook_queue_set_settings', {settings: {output_preset: 'tiktok'}, downloadOutputDir: null, renderOutputDir: null});",
  );
  assert.deepEqual(settings, { ok: true, value: null });
  const enqueued = await driver.inPage("return await shell.invoke('multistream_hook_queue_enqueue', {candidate: args[0]});", {
    path: video,
    stream_id: "e2e01",
    stream_title: "Laga/Final",
    highlight_index: 7,
    source_ts: 20,
    score: 0.9,
  });
  assert.deepEqual(enqueued, { ok: true, value: null });

  const jobEvents = async () => (await driver.execute("return window.__hookEvents;")).filter((event) => event.type === "job");
  let seen = [];
  const settled = await waitFor(
    "the item to be settled",
    async () => {
      seen = await jobEvents();
      return seen.find((event) => ["JOB_COMPLETED", "JOB_FAILED", "JOB_CANCELLED"].includes(event.event)) ?? null;
    },
    { timeout: 120000, interval: 250 },
  ).catch((error) => {
    throw new Error(`${error.message}; events: ${JSON.stringify(seen.map((e) => [e.event, e.item?.error]))}`);
  });
  assert.equal(settled.event, "JOB_COMPLETED", `item: ${JSON.stringify(settled.item)}`);
  const item = settled.item;
  assert.equal(item.status, "READY");
  assert.equal(item.progress, 100);
  assert.equal(item.output_group, "Laga_Final");
  assert.equal(item.output_name, "Laga_Final - Highlight 07");
  assert.ok(item.output_path && fs.statSync(item.output_path).size > 0, `the clip: ${item.output_path}`);
  const relative = path.relative(fs.realpathSync(OUTPUT_ROOT), fs.realpathSync(item.output_path));
  assert.ok(!relative.startsWith("..") && !path.isAbsolute(relative), `${item.output_path} lies below ${OUTPUT_ROOT}`);

  const names = seen.map((event) => event.event);
  assert.deepEqual(names.slice(0, 3), ["JOB_CREATED", "JOB_QUEUED", "JOB_STARTED"]);
  // Every event the page heard, one sequence number after the one before.
  const all = await driver.execute("return window.__hookEvents;");
  all.forEach((event, index) => index > 0 && assert.equal(event.seq, all[index - 1].seq + 1, JSON.stringify(all.map((e) => e.seq))));

  const after = await driver.inPage("return await shell.invoke('multistream_hook_queue_snapshot');");
  assert.equal(after.value.items[0].status, "READY");
  assert.ok(after.value.seq >= all.at(-1).seq);
  // The page's walk shows the multi-stream results with this finished clip.
  expectRecordedShape(after.value, "hook_queue_ready_snapshot");
  const file = JSON.parse(fs.readFileSync(QUEUE_FILE, "utf8"));
  assert.equal(file.items[0].status, "READY");
  assert.equal((fs.statSync(path.dirname(QUEUE_FILE)).mode & 0o777).toString(8), "700");
});

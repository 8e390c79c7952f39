// End to end with the stand-in manager: a stream started with the shortest clip length (30 s)
// gives a clip. The fake yt-dlp serves a generated live-like stream with one loud burst; the
// manager's candidate goes through the real hook queue into the clip job, which must accept it.
// The hook queue renders the clip, which takes a few minutes on a busy machine:
// e2e-time-limit: 360
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { FAKE_LIVE, makeLiveSource } from "./live_source.mjs";
import { openMainWindow, test, waitFor } from "./webdriver.mjs";

await test("a stream started with a 30 s clip length gives a clip", async (keep) => {
  // 100 s with one loud burst at 20 s.
  const source = path.join(process.env.HOME, "live-source.ts");
  makeLiveSource(source, 100, [20]);
  process.env.PATH = `${FAKE_LIVE}:${process.env.PATH}`;
  process.env.FAKE_LIVE_SOURCE = source;

  const { driver } = await openMainWindow(keep);
  const listening = await driver.inPage(`
    window.__hook = [];
    await shell.invoke('plugin:event|listen', {event: 'multistream-hook-queue',
      handler: shell.transformCallback((event) => window.__hook.push(event.payload))});
    return true;`);
  assert.equal(listening.ok, true, JSON.stringify(listening));
  const probe = await driver.inPage("return await shell.invoke('run_multistream_compatibility');");
  assert.equal(probe.ok, true, JSON.stringify(probe));

  const started = await driver.inPage("return await shell.invoke('start_multistream', args[0]);", {
    url: "https://www.twitch.tv/e2eshort",
    mode: "auto",
    layout: "auto",
    clipLength: 30,
    bufferMinutes: 5,
    force: true,
  });
  assert.equal(started.ok, true, JSON.stringify(started));

  // The item's first end: a clip, or a failure (a refused candidate is tried again before it fails
  // for good, so its first retry counts too).
  const done = await waitFor(
    "the burst's clip",
    async () => {
      const jobs = (await driver.execute("return window.__hook;")).filter((event) => event.type === "job");
      return jobs.find((event) => event.event === "JOB_COMPLETED" || event.event === "JOB_FAILED" || event.item?.error) ?? null;
    },
    { timeout: 300000, interval: 500 },
  );
  assert.equal(done.event, "JOB_COMPLETED", `the item: ${done.event} ${done.item?.error}`);
  assert.equal(done.item.stream_id, started.value);
  assert.ok(done.item.output_path && fs.statSync(done.item.output_path).size > 0, `the clip ${done.item.output_path}`);
  assert.ok(done.item.source_ts >= 19 && done.item.source_ts <= 24, `burst time ${done.item.source_ts}`);
});

// End to end with the real worker: a clip of a finished result re-rendered from the page with a
// new start, end and one subtitle cue, keeping the earlier rendering. The program runs from the
// build folder, so the worker it starts is the one built beside it (bin/worker).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { finishedResult } from "./finished_result.mjs";
import { BINARY, mediaDuration, openMainWindow, test } from "./webdriver.mjs";

await test("a clip re-rendered from the page gets its new range and keeps the old clip as a version", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const { driver } = await openMainWindow(keep);
  const { metadata, clip } = finishedResult("Rerender E2E", "rerender-source.mp4");
  const cues = JSON.stringify([{ id: "c1", start: 3, end: 5, text: "Halo dari editor" }]);
  const answer = await driver.inPage("return shell.invoke('adjust_clip_timing', args[0]);", {
    metadataPath: metadata,
    clipIndex: 1,
    start: 2.5,
    end: 8,
    reset: false,
    forceRerender: true,
    subtitleCues: cues,
    keepPrevious: true,
    freeTrim: true,
    jobId: "edit-e2e-1",
  });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const record = answer.value;
  assert.equal(record.start, 2.5);
  assert.equal(record.end, 8);
  assert.ok(Math.abs(mediaDuration(record.path) - 5.5) < 0.2, `new duration ${mediaDuration(record.path)}`);
  assert.equal(record.version_history.length, 1);
  const kept = record.version_history[0].path;
  assert.notEqual(kept, record.path);
  assert.ok(Math.abs(mediaDuration(kept) - 6) < 0.2, "the old clip, still playable");
  assert.equal(record.subtitle_cues[0].text, "Halo dari editor");
  const stored = JSON.parse(fs.readFileSync(metadata, "utf8")).clips[0];
  assert.equal(stored.end, 8);
  assert.equal(path.dirname(record.path), path.dirname(clip));

  // The render has ended: cancelling it by id finds nothing.
  const late = await driver.inPage("return shell.invoke('cancel_active_render', {jobId: 'edit-e2e-1', kind: 'clip_timing'});");
  assert.deepEqual(late, { ok: false, error: "Render tidak ditemukan atau sudah selesai." });
});

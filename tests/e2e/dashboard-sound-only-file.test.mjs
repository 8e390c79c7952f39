// A local file with sound and no picture, dropped on the dashboard and submitted with "Generate",
// runs through the real worker once and fails in the queue as no video: the worker's code for it
// reaches the page through every step, so the queue does not try again. The program runs from a
// temporary folder whose bin/worker notes each start and then runs the built worker.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import fs from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  BINARY,
  dropAndGenerate,
  finishedQueueItem,
  openMainWindow,
  programBesideOwnResources,
  runTool,
  shellQuote,
  test,
  waitFor,
} from "./webdriver.mjs";

// The plain sentence the interface gives a file that is no video, read from its one source.
const failureSource = fs.readFileSync(new URL("../../web/common/outsideFailure.ts", import.meta.url), "utf8");
const NOT_VIDEO_FILE_SENTENCE = failureSource.match(/kind: "not_video_file",[\s\S]*?sentence: "([^"]+)"/)?.[1];
assert.ok(NOT_VIDEO_FILE_SENTENCE, "the sentence for a file that is no video");

function prepare() {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || tmpdir(), "tarvoni-sound-only-e2e-"));
  const sound = path.join(work, "Rekaman Rapat.mp4");
  runTool(
    "ffmpeg",
    ["-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:a", "aac", sound],
    "making the sound-only file",
  );

  const { app, program } = programBesideOwnResources(work);
  const starts = path.join(work, "worker-starts.txt");
  const worker = path.join(app, "bin", "worker");
  fs.writeFileSync(
    worker,
    `#!/bin/sh
printf '%s\\n' "$*" >>${shellQuote(starts)}
exec ${shellQuote(path.join(path.dirname(BINARY), "bin", "worker"))} "$@"
`,
  );
  fs.chmodSync(worker, 0o755);
  // The clip job is the start with a job id; the probes around it are one-shot modes.
  const jobStarts = () =>
    (fs.existsSync(starts) ? fs.readFileSync(starts, "utf8") : "").split("\n").filter((line) => / --job-id /.test(` ${line} `));
  return { work, sound, program, jobStarts };
}

await test("a file with sound and no picture fails once as no video, with no retry", async (keep) => {
  const setup = prepare();
  try {
    const { driver } = await openMainWindow(keep, { program: setup.program });
    await dropAndGenerate(driver, setup.sound);
    // A failure the queue may mend is only stored as failed after its third attempt (15 s and
    // 30 s apart): one that is failed after one start was never going to be tried again.
    const failed = await finishedQueueItem(driver, setup.sound, { timeout: 120000 });
    assert.equal(failed.status, "failed", `queue item: ${JSON.stringify(failed)}`);
    assert.equal(failed.errorCode, "not_video_file", `queue item: ${JSON.stringify(failed)}`);
    assert.match(failed.error, /^File bukan video yang dapat dibaca: .*tidak ada stream video/, failed.error);
    assert.equal(setup.jobStarts().length, 1, `clip job starts: ${JSON.stringify(setup.jobStarts())}`);

    const card = await waitFor("the failure on the queue card", () =>
      driver.execute(
        `const raw = arguments[0];
         const card = [...document.querySelectorAll('.dashboard-queue-card')].find((c) => c.querySelector('.failure-raw')?.textContent === raw);
         if (!card) return null;
         return {
           kind: card.querySelector('[data-failure-kind]')?.getAttribute('data-failure-kind') ?? null,
           sentence: card.querySelector('.failure-sentence')?.textContent ?? null,
           buttons: [...card.querySelectorAll('button')].map((b) => b.textContent.trim()),
         };`,
        [failed.error],
      ),
    );
    assert.deepEqual({ kind: card.kind, sentence: card.sentence }, { kind: "not_video_file", sentence: NOT_VIDEO_FILE_SENTENCE });
    assert.ok(!card.buttons.includes("Coba Lagi"), `the card offers no retry: ${JSON.stringify(card.buttons)}`);
  } finally {
    fs.rmSync(setup.work, { recursive: true, force: true });
  }
});

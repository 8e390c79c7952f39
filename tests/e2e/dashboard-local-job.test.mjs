// A local video dropped on the dashboard and submitted with "Generate" reaches the worker (the
// scripted fake worker) and the job's final event lands in the queue. The program looks for its
// worker at <its own folder>/bin/worker, so it runs from a temporary folder holding a link to the
// built program and a bin/worker that hands each kind of worker call its own scenario.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { dropAndGenerate, finishedQueueItem, openMainWindow, programBesideOwnResources, shellQuote, test, waitFor } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fakeWorker = path.resolve(here, "../fixtures/fake_worker");
const JOB_ID = "@JOB_ID@";

function prepare() {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || tmpdir(), "tarvoni-dashboard-e2e-"));
  const video = path.join(work, "Rapat Tim.mp4");
  const made = spawnSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-f",
      "lavfi",
      "-i",
      "testsrc=duration=2:size=320x240:rate=15",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:duration=2",
      "-shortest",
      "-pix_fmt",
      "yuv420p",
      video,
    ],
    { encoding: "utf8" },
  );
  assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);

  const { app, program } = programBesideOwnResources(work);

  const output = path.join(work, "out");
  const line = (json) => ({ op: "stdout", json });
  const scenarios = {
    channel: { steps: [line({ source: "metadata", name: "Tim E2E", url: "" })], exit_code: 0 },
    quality: { steps: [line({ width: 320, height: 240, quality: "240p" })], exit_code: 0 },
    thumbnail: { steps: [line({ thumbnail_path: null })], exit_code: 0 },
    job: {
      steps: [
        line({ type: "job_progress", job_id: JOB_ID, stage: "validating_url", progress: 0, message: "Memeriksa" }),
        line({ type: "job_progress", job_id: JOB_ID, stage: "transcribing", progress: 50, message: "Transkripsi" }),
        { op: "sleep", ms: 100 },
        line({
          type: "job_completed",
          job_id: JOB_ID,
          stage: "completed",
          output_dir: output,
          metadata_path: path.join(output, "metadata.json"),
        }),
      ],
      exit_code: 0,
    },
  };
  for (const [kind, scenario] of Object.entries(scenarios)) {
    fs.writeFileSync(path.join(work, `scenario-${kind}.json`), JSON.stringify(scenario));
  }
  const worker = path.join(app, "bin", "worker");
  fs.writeFileSync(
    worker,
    `#!/bin/sh
work=${shellQuote(work)}
case " $* " in
  *" --detect-local-channel "*) kind=channel ;;
  *" --probe-source-quality "*) kind=quality ;;
  *" --local-thumbnail "*) kind=thumbnail ;;
  *) kind=job ;;
esac
scenario="$work/scenario-$kind.json"
if [ "$kind" = job ]; then
  # The job's events carry the job id the program gave it.
  job_id=; previous=
  for arg in "$@"; do
    [ "$previous" = --job-id ] && job_id=$arg
    previous=$arg
  done
  sed "s/${JOB_ID}/$job_id/g" "$scenario" >"$work/scenario-job-run.json"
  scenario="$work/scenario-job-run.json"
fi
FAKE_WORKER_SCENARIO=$scenario FAKE_WORKER_RECORD="$work/record-$kind.json" exec /usr/bin/python3 ${shellQuote(fakeWorker)} "$@"
`,
  );
  fs.chmodSync(worker, 0o755);
  return { work, video, program, output, record: (kind) => path.join(work, `record-${kind}.json`) };
}

await test("a local video from the dashboard runs through the worker into the queue", async (keep) => {
  const setup = prepare();
  try {
    const { driver } = await openMainWindow(keep, { program: setup.program });
    await dropAndGenerate(driver, setup.video);
    const finished = await finishedQueueItem(driver, setup.video);
    assert.equal(finished.status, "completed", `queue item: ${JSON.stringify(finished)}`);
    assert.equal(finished.outputDir, setup.output);
    assert.equal(finished.metadataPath, path.join(setup.output, "metadata.json"));
    assert.match(finished.resumeKey, /^src-[0-9a-z]+$/);
    await waitFor("the queue panel to count the job done", () => driver.execute("return document.body.innerText.includes('1/1 selesai');"));

    // The worker was handed the file.
    assert.ok(fs.existsSync(setup.record("job")), "the fake worker ran the job");
    const record = JSON.parse(fs.readFileSync(setup.record("job"), "utf8"));
    assert.ok(record.argv.includes(setup.video), `worker argv: ${JSON.stringify(record.argv)}`);
  } finally {
    fs.rmSync(setup.work, { recursive: true, force: true });
  }
});

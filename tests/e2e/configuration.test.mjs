// A setting changed on the configuration page reaches the worker's options of the next job: the
// page writes the settings, the dashboard builds the job from them, the host hands them to the
// worker unchanged. The first-run welcome is answered on the way, as a new user would. The
// program runs from a temporary folder with a scripted worker (as in dashboard-local-job).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  clickButton,
  dropAndGenerate,
  finishedQueueItem,
  openMainWindow,
  programBesideOwnResources,
  setField,
  shellQuote,
  test,
  waitFor,
} from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fakeWorker = path.resolve(here, "../fixtures/fake_worker");
const JOB_ID = "@JOB_ID@";

function prepare() {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || tmpdir(), "tarvoni-configuration-e2e-"));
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
  // Other one-shot calls of the dashboard (not the clip job) end at once without output.
  scenarios.other = { steps: [], exit_code: 0 };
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
  *" --job-id "*) kind=job ;;
  *) kind=other ;;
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

const storedSettings = async (driver) =>
  JSON.parse((await driver.execute("return window.localStorage.getItem('zedodavivir.settings');")) ?? "{}");

// Generates a clip job of the prepared video from the dashboard, as a user drops it and presses
// Generate; answers the worker's record of its job run.
async function generateFromDashboard(driver, setup) {
  assert.equal(await clickButton(driver, "Dashboard", "nav"), true);
  await dropAndGenerate(driver, setup.video);
  await waitFor("the worker's job run", () => fs.existsSync(setup.record("job")), { timeout: 30000, interval: 100 });
  return JSON.parse(fs.readFileSync(setup.record("job"), "utf8"));
}

// The job ends before its folder is removed.
const waitForFinishedJob = (driver, setup) => finishedQueueItem(driver, setup.video);

const openConfigurationPage = async (driver) => {
  assert.equal(await clickButton(driver, "Konfigurasi", "nav"), true);
  await waitFor("the configuration page's output section", () =>
    driver.execute("return !!document.querySelector('.configuration-page input[type=number]');"),
  );
};

await test("a setting saved on the configuration page reaches the worker's options of the next job", async (keep) => {
  const setup = prepare();
  try {
    const { driver } = await openMainWindow(keep, { program: setup.program });

    // A fresh profile: the tutorial is offered once.
    await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
    assert.equal(await driver.execute("return window.localStorage.getItem('zedodavivir.tutorial-completed');"), "true");

    await openConfigurationPage(driver);
    // The clip count is the first number field of the Output section; subtitles are switched off.
    assert.equal(
      await driver.execute(
        "const section = [...document.querySelectorAll('section')].find((s) => s.querySelector('h2')?.textContent === 'Output');" +
          "section.querySelector('input[type=number]').id = 'e2e-clip-count';" +
          "const subtitles = [...document.querySelectorAll('section')].find((s) => s.querySelector('h2')?.textContent === 'Subtitle');" +
          "subtitles.querySelector('select').id = 'e2e-subtitle-mode'; return true;",
      ),
      true,
    );
    assert.equal(await setField(driver, "#e2e-clip-count", "3", { blur: true }), "3");
    assert.equal(await setField(driver, "#e2e-subtitle-mode", "off", { blur: true }), "off");
    await waitFor("the stored settings", async () => {
      const settings = await storedSettings(driver);
      return settings.clip_count === 3 && settings.subtitle_mode === "off";
    });

    const { argv } = await generateFromDashboard(driver, setup);
    const options = JSON.parse(argv[argv.indexOf("--options-json") + 1]);
    assert.equal(options.clip_count, 3, `worker options: ${JSON.stringify(options)}`);
    assert.equal(options.subtitle_mode, "off");
    assert.equal(argv[argv.indexOf("--clip-count") + 1], "3");
    await waitForFinishedJob(driver, setup);
  } finally {
    fs.rmSync(setup.work, { recursive: true, force: true, maxRetries: 5 });
  }
});

// A saved configuration that names another render folder: the folder dialog opens on it, the
// folder the user picks there is approved by the host and the next job renders into it. The
// folder dialog itself refuses, in plain words, a folder the program cannot write or may not use.
await test("a saved configuration's other render folder works once the user picks it in the folder dialog", async (keep) => {
  const setup = prepare();
  const answer = path.join(setup.work, "dialog-answer.json");
  process.env.TARVONI_TEST_DIALOG_ANSWER = answer;
  const named = path.join(setup.work, "Render Podcast");
  const picked = path.join(setup.work, "Render Dipilih");
  const locked = path.join(setup.work, "Terkunci");
  for (const folder of [named, picked, locked]) fs.mkdirSync(folder);
  let immutable = false;
  try {
    const { driver } = await openMainWindow(keep, { program: setup.program });
    // The profile of the test before, where the welcome was answered, unless that one failed early.
    await waitFor(
      "the answered welcome",
      async () =>
        (await driver.execute("return window.localStorage.getItem('zedodavivir.tutorial-completed') === 'true';")) ||
        clickButton(driver, "Lewati Dulu", "[role='dialog']"),
    );
    await driver.execute("window.localStorage.setItem('zedodavivir.configurations', JSON.stringify([arguments[0]]));", [
      {
        id: "config-1",
        name: "Podcast",
        settings: { clip_count: 2 },
        savedAt: "2026-01-02T03:04:05.000Z",
        downloadOutputDir: "",
        renderOutputDir: named,
      },
    ]);
    await openConfigurationPage(driver);
    const storedFolder = () => driver.execute("return JSON.parse(window.localStorage.getItem('zedodavivir.render-output-dir') ?? 'null');");
    const errorLine = () => driver.execute("return document.querySelector(\"[role='alert']\")?.textContent ?? '';");

    fs.writeFileSync(answer, JSON.stringify(picked));
    assert.equal(await clickButton(driver, "Terapkan", ".saved-configuration"), true);
    await waitFor("the picked folder in use", async () => (await storedFolder()) === picked);
    assert.equal(fs.existsSync(answer), false, "the folder dialog took its answer");
    const approved = JSON.parse(
      fs.readFileSync(path.join(process.env.HOME, ".local", "share", "com.obrelu.zedodavivir", "approved-folders.json"), "utf8"),
    );
    assert.deepEqual(approved.folders, [picked]);

    // Picked and refused: the folder in use stays, the reason is shown.
    const pick = async (folder, refusal) => {
      fs.writeFileSync(answer, JSON.stringify(folder));
      assert.equal(await clickButton(driver, "Pilih Folder", [".folder-row", 1]), true);
      await waitFor(`the refusal of ${folder}`, async () => (await errorLine()).includes(refusal));
      assert.equal(await storedFolder(), picked);
    };
    await pick("/sys/kernel", "Folder ini tidak dapat dipakai untuk hasil");
    // A folder this user cannot write: by its permissions, or for root, which writes whatever
    // they say, by the file system's immutable flag.
    if (process.getuid() !== 0) fs.chmodSync(locked, 0o555);
    else immutable = spawnSync("chattr", ["+i", locked]).status === 0;
    if (process.getuid() !== 0 || immutable) await pick(locked, "Folder ini tidak dapat ditulis: pilih folder lain untuk hasil.");
    else console.log("# the unwritable folder is not tried: root may not set the immutable flag here");

    const { argv } = await generateFromDashboard(driver, setup);
    assert.equal(argv[argv.indexOf("--output-dir") + 1], picked);
    await waitForFinishedJob(driver, setup);
  } finally {
    if (immutable) spawnSync("chattr", ["-i", locked]);
    delete process.env.TARVONI_TEST_DIALOG_ANSWER;
    fs.rmSync(setup.work, { recursive: true, force: true, maxRetries: 5 });
  }
});

// A local video submitted from the dashboard reaches the worker (the scripted fake worker) and
// the job's final event lands in the queue. The program is copied beside a "bin/worker" that
// starts the fake worker, since the program looks for its worker in its own folder.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, chmodSync, mkdirSync, mkdtempSync, writeFileSync, readFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { BINARY, Driver, test, waitFor } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fakeWorker = path.resolve(here, "../fixtures/fake_worker");

function prepare() {
  const work = mkdtempSync(path.join(process.env.TMPDIR || tmpdir(), "tarvoni-dashboard-e2e-"));
  const video = path.join(work, "Rapat Tim.mp4");
  const made = spawnSync(
    "ffmpeg",
    ["-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=15",
      "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-shortest", "-pix_fmt", "yuv420p", video],
    { encoding: "utf8" },
  );
  assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);

  const app = path.join(work, "app");
  mkdirSync(path.join(app, "bin"), { recursive: true });
  const program = path.join(app, path.basename(BINARY));
  copyFileSync(BINARY, program);
  chmodSync(program, 0o755);
  const worker = path.join(app, "bin", "worker");
  writeFileSync(worker, `#!/bin/sh\nexec python3 '${fakeWorker}' "$@"\n`);
  chmodSync(worker, 0o755);

  const output = path.join(work, "out");
  const scenario = {
    steps: [
      { op: "stdout", json: { type: "job_progress", stage: "validating_url", progress: 0, message: "Memeriksa" } },
      { op: "stdout", json: { type: "job_progress", stage: "transcribing", progress: 50, message: "Transkripsi" } },
      { op: "sleep", ms: 200 },
      { op: "stdout", json: { type: "job_completed", output_dir: output, metadata_path: path.join(output, "metadata.json") } },
    ],
    exit_code: 0,
  };
  const scenarioPath = path.join(work, "scenario.json");
  writeFileSync(scenarioPath, JSON.stringify(scenario));
  return { work, video, program, output, scenarioPath, record: path.join(work, "worker-record.json") };
}

const clickButton = (driver, label) =>
  driver.execute(
    "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] && !x.disabled);" +
      "if (b) { b.click(); return true; } return false;",
    [label],
  );

await test("a local video from the dashboard runs through the worker into the queue", async (keep) => {
  const setup = prepare();
  process.env.FAKE_WORKER_SCENARIO = setup.scenarioPath;
  process.env.FAKE_WORKER_RECORD = setup.record;
  const driver = keep(await Driver.start());
  await driver.request("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: setup.program, args: ["--automation"] } } },
  }).then((value) => (driver.session = value.sessionId));
  const main = await waitFor("the main window", () => driver.handleOf("main"));
  await driver.switchTo(main);
  await waitFor("the dashboard's Generate button", () =>
    driver.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Generate');"),
  );

  // The file arrives as a dropped file, as from the file manager.
  const dropped = await driver.inPage(
    "return shell.invoke('plugin:event|emit', {event: 'drag-drop://drop', payload: {paths: [args[0]]}});",
    setup.video,
  );
  assert.equal(dropped.ok, true, JSON.stringify(dropped));
  await waitFor("the chosen file", () =>
    driver.execute("return document.body.textContent.includes('File siap diproses di perangkat ini.');"),
  );
  assert.equal(await clickButton(driver, "Generate"), true);

  // The channel question may appear (the fake worker knows no channel): skip it.
  const finished = await waitFor(
    "the completed queue item",
    async () => {
      await clickButton(driver, "Lewati");
      await clickButton(driver, "Bukan Video Ini");
      const stored = await driver.execute("return window.localStorage.getItem('zedodavivir.queue');");
      const queue = stored ? JSON.parse(stored) : [];
      const item = queue.find((entry) => entry.value === setup.video);
      return item && ["completed", "failed"].includes(item.status) ? item : null;
    },
    { timeout: 60000, interval: 250 },
  );
  assert.equal(finished.status, "completed", `queue item: ${JSON.stringify(finished)}`);
  assert.equal(finished.outputDir, setup.output);
  assert.equal(finished.metadataPath, path.join(setup.output, "metadata.json"));
  assert.match(finished.resumeKey, /^src-[0-9a-z]+$/);

  // The worker saw the file among its arguments or its input.
  assert.ok(existsSync(setup.record), "the fake worker ran");
  const record = JSON.parse(readFileSync(setup.record, "utf8"));
  assert.ok(JSON.stringify(record).includes("Rapat Tim.mp4"), `worker record: ${JSON.stringify(record).slice(0, 500)}`);
});

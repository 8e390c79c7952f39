// Closing the last window while work runs ends the program within a second: a clip job relaying
// events (whose worker left a child in a session of its own holding the job's output), a
// synchronous playlist resolution and an asynchronous probe, all with workers that never end.
// Nothing of them is left behind. Runs several times over.
import assert from "node:assert/strict";
import fs from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { alive, openMainWindow, programBesideOwnResources, scaled, shellQuote, test, waitFor } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fakeWorker = path.resolve(here, "../fixtures/fake_worker");
const ROUNDS = 3;

// The program from a temporary folder whose bin/worker is the fake worker running `scenario`.
function prepare() {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || tmpdir(), "tarvoni-quit-e2e-"));
  const { app, program } = programBesideOwnResources(work);
  const steps = [{ op: "spawn_child", pid_file: path.join(work, "escapee.pid"), escape: true }];
  for (let i = 0; i < 30; i += 1) {
    steps.push({ op: "stdout", json: { type: "job_progress", stage: "downloading", progress: i } });
    steps.push({ op: "sleep", ms: 20 });
  }
  steps.push({ op: "sleep", ms: 600000 });
  fs.writeFileSync(path.join(work, "scenario.json"), JSON.stringify({ steps, exit_code: 0 }));
  const worker = path.join(app, "bin", "worker");
  fs.writeFileSync(
    worker,
    `#!/bin/sh
FAKE_WORKER_SCENARIO=${shellQuote(path.join(work, "scenario.json"))} FAKE_WORKER_RECORD=${shellQuote(work)}/record-$$.json exec /usr/bin/python3 ${shellQuote(fakeWorker)} "$@"
`,
  );
  fs.chmodSync(worker, 0o755);
  return { work, program };
}

const records = (work) => fs.readdirSync(work).filter((name) => name.startsWith("record-"));

for (let round = 1; round <= ROUNDS; round += 1) {
  await test(`closing the last window during a clip job ends the program within a second (round ${round})`, async (keep) => {
    const setup = prepare();
    try {
      const { driver } = await openMainWindow(keep, { program: setup.program, afterSplash: true });
      const pid = driver.programPid(setup.program);
      assert.ok(pid, "the program's process");

      const started = await driver.inPage("return shell.invoke('start_job', {url: 'https://example.com/v', options: {}});");
      assert.equal(started.ok, true, JSON.stringify(started));
      await driver.execute(`
        const shell = window.__TARVONI_SHELL__;
        shell.invoke('resolve_playlist', {url: 'https://example.com/list'}).catch(() => {});
        shell.invoke('probe_source_quality', {source: 'https://example.com/q', sourceMode: 'url'}).catch(() => {});`);
      await waitFor(
        "three workers and the escaped child",
        () => records(setup.work).length >= 3 && fs.existsSync(path.join(setup.work, "escapee.pid")),
      );
      const escapee = Number(fs.readFileSync(path.join(setup.work, "escapee.pid"), "utf8"));
      const workers = records(setup.work).map((name) => Number(name.match(/record-(\d+)/)[1]));

      const closing = Date.now();
      driver.inPage("return shell.invoke('plugin:window|close', {label: 'main'});").catch(() => {});
      await waitFor("the program to end", () => !alive(pid), { timeout: 10000, interval: 10 });
      const took = Date.now() - closing;
      console.log(`# the program ended ${took} ms after its last window was asked to close`);
      // A second on a quiet machine; a loaded one gets its slowness more.
      assert.ok(took < scaled(1000), `the program took ${took} ms to end`);
      for (const left of [escapee, ...workers]) assert.equal(alive(left), false, `process ${left} outlived the program`);
    } finally {
      fs.rmSync(setup.work, { recursive: true, force: true });
    }
  });
}

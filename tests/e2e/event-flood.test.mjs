// A worker that floods the pages with events, in the real program: the host's memory stays
// bounded, the page keeps answering, and the job's final event arrives. Prints the figures.
import assert from "node:assert/strict";
import fs from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { assertAnswers, openMainWindow, programBesideOwnResources, scaled, test } from "./webdriver.mjs";

// A worker that prints 2,000,000 progress events and then its final event: the program's memory
// stays bounded and the page keeps answering; the final event arrives.
await test("a flood of worker events keeps the host bounded and the page answering", async (keep) => {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || tmpdir(), "tarvoni-flood-e2e-"));
  let sampler;
  try {
    const { app, program } = programBesideOwnResources(work);
    fs.writeFileSync(
      path.join(app, "bin", "worker"),
      `#!/bin/sh
job_id=; previous=
for arg in "$@"; do
  [ "$previous" = --job-id ] && job_id=$arg
  previous=$arg
done
case " $* " in *" --job-id "*) ;; *) exit 1 ;; esac
exec awk -v id="$job_id" 'BEGIN {
  for (i = 0; i < 2000000; i++) printf "{\\"type\\":\\"job_progress\\",\\"job_id\\":\\"%s\\",\\"stage\\":\\"downloading\\",\\"progress\\":%d}\\n", id, i % 100
  printf "{\\"type\\":\\"job_completed\\",\\"job_id\\":\\"%s\\",\\"stage\\":\\"completed\\",\\"output_dir\\":\\"/tmp\\"}\\n", id
}'
`,
    );
    fs.chmodSync(path.join(app, "bin", "worker"), 0o755);

    const { driver } = await openMainWindow(keep, { program });
    await driver.setScriptTimeout(90000);
    const pid = driver.programPid(program);
    assert.ok(pid, "the program's process");
    const rss = () => {
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
    };
    const before = rss();
    let peak = before;
    sampler = setInterval(() => {
      try {
        peak = Math.max(peak, rss());
      } catch {
        // gone
      }
    }, 100);

    // In the page: listen for the job's events, start it, and keep measuring how long a command
    // round trip and a timer tick take until the final event arrives.
    const measured = await driver.inPage(`
      let events = 0, finalSeen = false, resolveFinal;
      const final = new Promise((resolve) => (resolveFinal = resolve));
      const handler = shell.transformCallback((e) => {
        events++;
        if (e.payload && e.payload.type === 'job_completed') { finalSeen = true; resolveFinal(); }
      });
      await shell.invoke('plugin:event|listen', {event: 'worker-event', handler});
      const started = performance.now();
      await shell.invoke('start_job', {url: 'https://example.com/flood', options: {}});
      const roundTrips = [], ticks = [];
      let last = performance.now();
      const timer = setInterval(() => { const now = performance.now(); ticks.push(now - last); last = now; }, 50);
      const deadline = started + ${scaled(80000)};
      while (!finalSeen && performance.now() < deadline) {
        const t = performance.now();
        await shell.invoke('plugin:app|version');
        roundTrips.push(performance.now() - t);
        await Promise.race([final, new Promise((r) => setTimeout(r, 100))]);
      }
      clearInterval(timer);
      const worst = (list) => Math.round(Math.max(0, ...list));
      const median = (list) => { const s = [...list].sort((a, b) => a - b); return Math.round(s[Math.floor(s.length / 2)] || 0); };
      return {finalSeen, events, seconds: Math.round((performance.now() - started) / 100) / 10,
              roundTripMedian: median(roundTrips), roundTripWorst: worst(roundTrips), roundTrips: roundTrips.length,
              tickWorst: worst(ticks)};`);
    clearInterval(sampler);
    assert.equal(measured.ok, true, JSON.stringify(measured));
    const figures = measured.value;
    console.log(
      `flood of 2000000 progress events: final event seen ${figures.finalSeen} after ${figures.seconds} s; ` +
        `events run by the page ${figures.events}; host memory ${Math.round(before / 1048576)} MB before, ` +
        `peak ${Math.round(peak / 1048576)} MB; command round trip median ${figures.roundTripMedian} ms, ` +
        `worst ${figures.roundTripWorst} ms over ${figures.roundTrips}; worst 50 ms timer tick ${figures.tickWorst} ms`,
    );
    assert.equal(figures.finalSeen, true, "the final event reached the page");
    assert.ok(peak - before < 300 * 1048576, `host grew by ${Math.round((peak - before) / 1048576)} MB`);
    assert.ok(figures.roundTripWorst < scaled(5000), `a command took ${figures.roundTripWorst} ms during the flood`);
    await assertAnswers(driver);
  } finally {
    clearInterval(sampler);
    fs.rmSync(work, { recursive: true, force: true });
  }
});

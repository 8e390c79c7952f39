// Browser test of the dashboard in Chromium: two sources are added and started, the progress
// follows the worker events the stand-in shell replays for each job, and one job is cancelled.
import assert from "node:assert/strict";
import { run, withMainWindow } from "./chromium.mjs";

// The shell's injected bridge. Every started job replays its worker events a few milliseconds
// apart, as the program relays the worker's lines; a job whose script has no final event keeps
// running until it is cancelled.
function fakeShell(hostCommands) {
  const callbacks = new Map();
  const listeners = [];
  const calls = [];
  let nextId = 1;
  let jobs = 0;
  const emit = (event, payload) => {
    for (const listener of listeners) {
      if (listener.event === event) callbacks.get(listener.handler)?.({ event, id: listener.id, payload });
    }
  };
  const replay = (jobId, events) =>
    events.forEach((event, index) => setTimeout(() => emit("worker-event", { job_id: jobId, ...event }), 40 * (index + 1)));
  const scripts = [
    [
      { type: "source_ready", source_path: "/cache/one.mp4", title: "Video Satu", source_width: 1920, source_height: 1080 },
      { type: "job_progress", stage: "transcribing", progress: 35, message: "Transkripsi" },
      { type: "job_progress", stage: "rendering", progress: 64, message: "Render MP4" },
    ],
    [
      { type: "source_ready", source_path: "/cache/two.mp4", title: "Video Dua" },
      { type: "job_progress", stage: "rendering", progress: 50 },
      { type: "job_completed", output_dir: "/out/two", metadata_path: "/out/two/metadata.json" },
    ],
  ];
  const startJob = () => {
    const jobId = `job_${++jobs}`;
    replay(jobId, scripts[jobs - 1] ?? [{ type: "job_failed", message: "Tidak ada skrip." }]);
    return jobId;
  };
  const answers = {
    check_dependencies: () => ({
      worker: true,
      ffmpeg: true,
      ffprobe: true,
      speech_model: true,
      writable_directories: true,
      development_mode: false,
    }),
    get_output_directories: () => ({ download_dir: "/home/u/Videos/Downloads", render_dir: "/home/u/Videos" }),
    cleanup_cache: () => 0,
    shutdown_multistream: () => null,
    get_disk_free_bytes: () => 500 * 1024 ** 3,
    prefetch_source: () => null,
    probe_source_quality: () => null,
    show_system_notification: () => null,
    get_cpu_load: () => ({ cpu: 20 }),
    start_job: startJob,
    start_local_job: startJob,
    cancel_job: ({ jobId }) => {
      setTimeout(() => emit("worker-event", { type: "job_cancelled", job_id: jobId, stage: "cancelled" }), 20);
      return null;
    },
    "plugin:event|listen": ({ event, handler }) => {
      const id = nextId++;
      listeners.push({ event, handler, id });
      return id;
    },
    "plugin:event|unlisten": ({ eventId }) => {
      const index = listeners.findIndex((listener) => listener.id === eventId);
      if (index >= 0) listeners.splice(index, 1);
      return null;
    },
    "plugin:window|get_all_windows": () => ["main"],
    "plugin:app|version": () => "2.0.3",
    "plugin:deep-link|get_current": () => null,
  };
  window.__TARVONI_SHELL__ = {
    invoke: async (command, args = {}) => {
      calls.push({ command, args });
      const answer = answers[command];
      const known = command.startsWith("plugin:") || hostCommands.includes(command);
      if (!answer || !known) throw `Command ${command} not found`;
      return answer(args);
    },
    transformCallback: (fn) => {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, value) => callbacks.get(id)?.(value),
    localFileAddress: (path) => `http://localfile.localhost/${encodeURIComponent(path)}`,
    currentWindow: { label: "main" },
    isInsideShell: true,
  };
  window.__fakeShell = { calls };
  window.localStorage.setItem("zedodavivir.external-content-acknowledged", "true");
  // The browser extension is installed, so its reminder stays away while YouTube addresses queue.
  window.localStorage.setItem("zedodavivir.browser-extension-connected", "true");
}

const callsOf = (page, command) =>
  page.evaluate((name) => window.__fakeShell.calls.filter((call) => call.command === name).map((call) => call.args), command);

async function main() {
  await withMainWindow(fakeShell, async (page, problems) => {
    const work = page.getByRole("group", { name: "Status pekerjaan" });
    const header = page.locator("header.page-header");

    await page.getByRole("textbox", { name: "URL video" }).fill("https://www.youtube.com/watch?v=one\nhttps://www.youtube.com/watch?v=two");
    await page.getByText("2 tautan siap diproses").waitFor();
    await page.getByRole("button", { name: "Generate" }).click();

    const panel = page.getByRole("region", { name: "Antrean Dashboard" });
    await panel.getByText("0/2 selesai").waitFor();
    await work.getByRole("button", { name: "Antrean: 1 aktif · 1 menunggu" }).waitFor();

    // The first job's replayed events: its title, then its render progress in panel and header.
    const progress = panel.getByLabel("Progress render Video Satu");
    await progress.waitFor();
    // Rendering at 64 % of its stage is 77 % + 20 % × 0.64 of the whole job: one rising figure.
    await page.waitForFunction(() => Math.round(document.querySelector('progress[aria-label="Progress render Video Satu"]')?.value) === 90);
    await header.getByText("90%").waitFor();
    await header.getByText("Render MP4 · mesin tetap bekerja").waitFor();
    assert.deepEqual(
      (await callsOf(page, "start_job")).map((args) => args.url),
      ["https://www.youtube.com/watch?v=one"],
    );

    // With the header scrolled away the indicator floats; it leads back to the queue panel.
    const floating = page.getByTitle("Lihat antrean aktif");
    assert.equal(await floating.count(), 0);
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await floating.waitFor();
    // It lies over no control of the page: it sits in the sidebar, and with the queue's actions at
    // the top of the view "Batalkan Semua" is still what a click there reaches.
    assert.equal(await floating.evaluate((button) => button.closest("aside.app-sidebar") !== null), true);
    const stopAll = panel.getByRole("button", { name: "Batalkan Semua" });
    await stopAll.evaluate((button) => button.scrollIntoView({ block: "start" }));
    await page.evaluate(() => window.scrollBy(0, -4));
    await floating.waitFor();
    assert.equal(
      await stopAll.evaluate((button) => {
        const box = button.getBoundingClientRect();
        return button.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
      }),
      true,
    );
    await page.evaluate(() => window.scrollTo(0, 0));
    await floating.waitFor({ state: "detached" });

    // Cancel it: the queue goes on with the second source, which finishes.
    await panel.getByRole("button", { name: "Hentikan Job Aktif" }).click();
    await panel.getByText("1/2 selesai").waitFor();
    assert.deepEqual(await callsOf(page, "cancel_job"), [{ jobId: "job_1" }]);
    assert.deepEqual(
      (await callsOf(page, "start_job")).map((args) => args.url),
      ["https://www.youtube.com/watch?v=one", "https://www.youtube.com/watch?v=two"],
    );
    await panel.getByText("Dibatalkan", { exact: true }).waitFor();
    await panel.getByRole("button", { name: "Buka Hasil" }).waitFor();
    await work.getByRole("button", { name: "Antrean: Tidak ada job aktif · 0 menunggu" }).waitFor();
    assert.equal(await header.locator(".processing-indicator").count(), 0);

    assert.deepEqual(problems, []);
    console.log("browser test passed: dashboard queue with replayed worker events in Chromium");
  });
}

run(main);

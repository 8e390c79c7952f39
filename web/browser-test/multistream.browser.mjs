// Browser test of the "Multi-Stream" page in Chromium: a stream is added from the page, the
// stand-in shell replays a recorded manager session (the manager's events and the hook queue's
// numbered changes, a few milliseconds apart, as the program relays them), the stream's card and
// the hook-queue list follow it until the candidate is a clip, the page is read in English, and
// stopping the stream removes its card.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { run, withMainWindow } from "./chromium.mjs";

// Recorded by tests/e2e/multistream-page.test.mjs with RECORD_MANAGER_SESSION set.
const SESSION = JSON.parse(readFileSync(new URL("./fixtures/manager-session.json", import.meta.url), "utf8"));
const ITEM = SESSION.after_start.find((step) => step.payload.type === "job").payload.item.id;
const NAME = "Livestream - Highlight 01";

function fakeShell(hostCommands) {
  const callbacks = new Map();
  const listeners = [];
  const calls = [];
  let nextId = 1;
  // The host's hook queue as far as the replayed changes went: its snapshots agree with them.
  const queue = { seq: 0, items: new Map() };
  const follow = (payload) => {
    queue.seq = Math.max(queue.seq, payload.seq ?? 0);
    if (payload.type === "job") queue.items.set(payload.item.id, payload.item);
    if (payload.type === "removed") payload.ids.forEach((id) => queue.items.delete(id));
    if (payload.type === "progress" && queue.items.has(payload.id)) {
      const item = queue.items.get(payload.id);
      queue.items.set(payload.id, { ...item, progress: payload.progress, status: payload.status, stage: payload.stage });
    }
  };
  const emit = (event, payload) => {
    if (event === "multistream-hook-queue") follow(payload);
    for (const listener of listeners) {
      if (listener.event === event) callbacks.get(listener.handler)?.({ event, id: listener.id, payload });
    }
  };
  const replay = (steps) => steps.forEach((step, index) => setTimeout(() => emit(step.event, step.payload), 60 * (index + 1)));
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
    get_cpu_load: () => ({ cpu: 20 }),
    show_system_notification: () => null,
    get_multistream_runtime: () => ({ running: false, safe_capacity: 0, detection: null, active_streams: [], buffer_path: "/tmp/b" }),
    multistream_hook_queue_snapshot: () => ({
      seq: queue.seq,
      paused: false,
      concurrency: 2,
      has_settings: true,
      budget: { capacity: 2, active: 0, multistream: 0, dashboard: 0, party: 0 },
      items: [...queue.items.values()],
    }),
    multistream_hook_queue_set_settings: () => null,
    start_multistream: () => {
      replay(window.__session.after_start);
      return window.__session.stream_id;
    },
    stop_multistream: () => {
      replay(window.__session.after_stop);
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
  const compatibility = {
    overall: "Siap untuk Multi-Stream",
    safe_capacity: 2,
    maximum_tested_capacity: 3,
    current_available_capacity: 2,
    benchmark: { hardware_encode: false, encoder: "libx264", gpu: { available: false, name: "" }, proxy_realtime: 4.2 },
  };
  window.localStorage.setItem("zedodavivir.multistream-compatibility", JSON.stringify(compatibility));
  window.localStorage.setItem("zedodavivir.multistream-tutorial-seen", "true");
  window.localStorage.setItem("zedodavivir.external-content-acknowledged", "true");
}

const callsOf = (page, command) =>
  page.evaluate((name) => window.__fakeShell.calls.filter((call) => call.command === name).map((call) => call.args), command);

async function main() {
  await withMainWindow(fakeShell, async (page, problems) => {
    await page.evaluate((session) => (window.__session = session), SESSION);
    // The recording starts after changes the page never heard, so the page fetches a snapshot on
    // the first gap and follows the numbered changes from there.
    await page.getByRole("navigation").getByText("Multi-Stream", { exact: true }).click();
    await page.getByText("Tambah Livestream").waitFor();
    await page.mouse.move(900, 500);

    await page.getByLabel("Livestream URL").fill(SESSION.url);
    await page.getByRole("button", { name: "Mulai Monitoring" }).click();
    const card = page.locator(`[data-stream-id="${SESSION.stream_id}"]`);
    await card.waitFor();
    await page.locator(`[data-stream-id="${SESSION.stream_id}"][data-status="live"]`).waitFor();
    await card.getByText("● LIVE").waitFor();
    await card.getByText("Memantau livestream").waitFor();

    const item = page.locator(`[data-hook-item="${ITEM}"]`);
    await page.locator(`[data-hook-item="${ITEM}"][data-status="READY"]`).waitFor();
    await item.getByText("✓ Siap", { exact: true }).waitFor();
    await item.getByRole("button", { name: "Lokasi file" }).waitFor();
    await page.getByText(`Klip siap: ${NAME}`).waitFor();
    await page.getByText(`${NAME}: Render dimulai (setelah memilih momen)`).waitFor();
    await page.getByText(`${NAME}: Subtitle membutuhkan layanan AI untuk transkripsi; klip dibuat tanpa subtitle.`).waitFor();
    assert.equal(await card.locator('[data-fact="ready"]').textContent(), "1");
    const [start] = await callsOf(page, "start_multistream");
    assert.deepEqual(
      { url: start.url, clipLength: start.clipLength, layout: start.layout, force: start.force },
      {
        url: SESSION.url,
        clipLength: 90,
        layout: "auto",
        force: false,
      },
    );
    assert.deepEqual(await callsOf(page, "show_system_notification"), [{ title: "Tarvoni", message: `${NAME} selesai diproses.` }]);

    // The page in English, through the phrase tables.
    await page.getByRole("navigation").getByText("Konfigurasi", { exact: true }).click();
    await page.locator("#interface-language").selectOption("en");
    await page.getByRole("navigation").getByText("Multi-Stream", { exact: true }).click();
    await page.getByText("Add Livestream").waitFor();
    await card.getByText("Stop Stream").waitFor();
    await item.getByText("✓ Ready", { exact: true }).waitFor();
    await page.getByText("Processing queue", { exact: true }).waitFor();
    await page.getByText(`Clip ready: ${NAME}`).waitFor();
    await page.getByRole("navigation").getByText("Configuration", { exact: true }).click();
    await page.locator("#interface-language").selectOption("id");
    await page.getByRole("navigation").getByText("Multi-Stream", { exact: true }).click();

    // The sidebar rail opens under the pointer; move it away before pressing on the page.
    await page.mouse.move(900, 500);
    await card.getByRole("button", { name: "Hentikan Stream" }).click();
    await card.waitFor({ state: "detached" });
    assert.deepEqual(await callsOf(page, "stop_multistream"), [{ streamId: SESSION.stream_id }]);
    await page.getByText("Belum ada stream.", { exact: false }).waitFor();

    assert.deepEqual(problems, []);
    console.log("browser test passed: multi-stream page with a replayed manager session in Chromium");
  });
}

run(main);

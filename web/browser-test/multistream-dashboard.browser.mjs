// Browser test of the multi-stream dashboard in Chromium against a stand-in shell: the header's
// state and controls, stream cards (paused detection, a humanised reconnect error, live chat),
// the hook feed's limit, the system status, and a party made of two live streams whose
// candidate is rendered and refused by the manager.
import assert from "node:assert/strict";
import { run, withMainWindow } from "./chromium.mjs";

function fakeShell(hostCommands) {
  const callbacks = new Map();
  const listeners = [];
  const calls = [];
  let nextId = 1;
  const items = Array.from({ length: 45 }, (_, i) => ({
    id: `h${String(i).padStart(2, "0")}`,
    status: i === 0 ? "RENDERING" : i < 5 ? "QUEUED" : "READY",
    stage: i === 0 ? "rendering" : "completed",
    progress: i === 0 ? 42 : 100,
    stream_id: "s1",
    stream_title: "Laga Satu",
    output_name: `Laga Satu - Highlight ${String(i + 1).padStart(2, "0")}`,
    output_path: `/home/u/Videos/h${i}.mp4`,
    hook_score: 70 + (i % 20),
    duration: 75,
    detected_at: 1_760_000_000_000 + i * 1000,
    created_at: 1_760_000_000_000 + i * 1000,
    updated_at: 1_760_000_000_000 + i * 1000,
  }));
  const emit = (event, payload) => {
    for (const listener of listeners) {
      if (listener.event === event) callbacks.get(listener.handler)?.({ event, id: listener.id, payload });
    }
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
    get_cpu_load: () => ({ cpu: 20 }),
    show_system_notification: () => null,
    get_multistream_runtime: () => ({ running: true, safe_capacity: 2, detection: null, active_streams: [], buffer_path: "/tmp/b" }),
    multistream_hook_queue_snapshot: () => ({ seq: 1, paused: false, concurrency: 2, has_settings: true, budget: null, items }),
    multistream_hook_queue_set_settings: () => null,
    multistream_hook_queue_set_concurrency: ({ concurrency }) => {
      setTimeout(() => emit("multistream-hook-queue", { type: "control", seq: 2, paused: false, concurrency, has_settings: true }), 20);
      return null;
    },
    pause_multistream_detection: () => {
      setTimeout(() => emit("multistream-event", { type: "detection_state", paused_all: true, paused_streams: [] }), 20);
      return null;
    },
    create_multistream_party: (args) => {
      const party = {
        party_id: "p1",
        name: args.name,
        mode: args.mode,
        gameplay_director_mode: args.gameplayDirectorMode,
        smart_audio: args.smartAudio,
        stream_ids: args.streamIds,
        members: args.streamIds.map((id, i) => ({ stream_id: id, title: id, reference: i === 0 })),
      };
      setTimeout(
        () => emit("multistream-event", { type: "party_created", party: { ...party, status: "syncing", sync_quality: "PENDING" } }),
        20,
      );
      setTimeout(
        () =>
          emit("multistream-event", {
            type: "party_update",
            party: {
              ...party,
              status: "ready",
              sync_quality: "GOOD",
              sync_metrics: { attempts: 1, failures: 0, drift_max_seconds: 0.01, last_duration_ms: 300 },
            },
          }),
        60,
      );
      setTimeout(
        () =>
          emit("multistream-event", {
            type: "party_candidate",
            candidate: {
              candidate_id: "p1-1",
              party_id: "p1",
              title: `${args.name} · Party Clip 1`,
              duration: 30,
              score: 64,
              status: "ready",
              quality_status: "pass",
              viral_potential: {
                percent: 72,
                reasons: [
                  { tone: "good", text: "Puncak kuat" },
                  { tone: "warn", text: "Sync belum diverifikasi" },
                ],
              },
              sources: args.streamIds.map((id, i) => ({ stream_id: id, title: `${id} | live`, role: i === 0 ? "gameplay" : "camera" })),
              timeline: [
                { start: 0, end: 8, phase: "SETUP", layout: "gameplay_only", source: args.streamIds[0], sources: [args.streamIds[0]] },
                { start: 8, end: 30, phase: "PEAK", layout: "reaction_grid", source: args.streamIds[1], sources: args.streamIds },
              ],
            },
          }),
        100,
      );
      return "p1";
    },
    render_multistream_party_candidate: (args) => {
      setTimeout(
        () =>
          emit("multistream-event", {
            type: "party_render_progress",
            candidate_id: args.candidateId,
            progress: 10,
            stage: "compose",
            message: "Menyusun POV",
          }),
        20,
      );
      setTimeout(
        () =>
          emit("multistream-event", {
            type: "party_render_failed",
            party_id: args.partyId,
            candidate_id: args.candidateId,
            message: "Render Party Clip belum tersedia di worker ini.",
          }),
        400,
      );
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
  window.__fakeShell = { calls, emit };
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
const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__fakeShell.emit(e, p), [event, payload]);

async function main() {
  await withMainWindow(fakeShell, async (page, problems) => {
    await page.getByRole("navigation").getByText("Multi-Stream", { exact: true }).click();
    await page.getByText("Tambah Livestream").waitFor();
    await page.mouse.move(900, 500);
    const header = page.locator("[data-multistream-header]");
    await header.getByText("○ TIDAK ADA STREAM AKTIF").waitFor();
    await header.getByText("● MEMPROSES").waitFor();
    // No budget from the host: running items over the concurrency.
    assert.equal(await header.locator('[data-fact="budget"]').textContent(), "1 / 2");

    const now = Math.floor(Date.now() / 1000);
    for (const [id, status, extra] of [
      ["s1", "live", { started_at: now - 3725 }],
      ["s2", "live", { started_at: now - 60 }],
      ["s3", "reconnecting", { error: "ERROR: [youtube] abc123xyz: HTTP Error 429: Too Many Requests" }],
    ]) {
      await emit(page, "multistream-event", {
        type: "stream_added",
        stream_id: id,
        url: `https://www.twitch.tv/${id}`,
        title: `Laga ${id}`,
        status,
        ...extra,
      });
    }
    await emit(page, "multistream-event", { type: "detection_state", paused_all: false, paused_streams: ["s1"] });
    await header.getByText("● MONITORING AKTIF").waitFor();
    await page.locator('[data-stream-id="s1"] [data-stream-status]').getByText("● LIVE · deteksi dijeda").waitFor();
    await page.locator('[data-stream-id="s3"]').getByText("Koneksi terputus, mencoba lagi: YouTube membatasi permintaan (429)").waitFor();
    assert.match(await header.locator("[data-runtime]").textContent(), /^1:02:0\d$/);

    // The feed shows the newest 40 of 45 hooks.
    await page.getByText("Menampilkan 40 terbaru dari 45 hook.").waitFor();
    assert.equal(await page.locator("[data-hook-feed]").count(), 40);
    assert.equal(await page.locator("[data-hook-feed]").first().getAttribute("data-hook-feed"), "h44");

    // Capacity up, then detection paused for all.
    await header.getByRole("button", { name: "Tambah kapasitas proses" }).click();
    await page.waitForFunction(() => document.querySelector('[data-fact="budget"]')?.textContent === "1 / 3");
    assert.deepEqual(await callsOf(page, "multistream_hook_queue_set_concurrency"), [{ concurrency: 3 }]);
    await header.getByRole("button", { name: "Pause Monitoring" }).click();
    await header.getByText("❚❚ MONITORING DIJEDA").waitFor();
    await page.getByText("Deteksi dijeda: capture dan buffer tetap berjalan", { exact: false }).waitFor();
    await header.getByRole("button", { name: "Resume Monitoring" }).waitFor();
    assert.deepEqual(await callsOf(page, "pause_multistream_detection"), [{}]);

    // Load figures and a live chat.
    await emit(page, "multistream-event", {
      type: "resource_update",
      cpu: 41.6,
      ram: 52,
      gpu: 7,
      vram_used_mb: 0,
      disk_bytes: 3 * 1024 ** 3,
      network_bps: 2.5 * 1024 ** 2,
      active_streams: 3,
    });
    const status = page.locator("[data-system-status]");
    await status.getByText("3.0 GB").waitFor();
    await status.getByText("3 MB/dtk").waitFor();
    await status.getByText("42%").waitFor();
    await emit(page, "multistream-event", {
      type: "stream_update",
      stream_id: "s2",
      live_chat: {
        connected: true,
        per_minute: 12,
        text_available: true,
        stats: { viewers: 15300 },
        messages: [{ author: "rina", text: "gg!" }],
      },
    });
    const s2 = page.locator('[data-stream-id="s2"]');
    await s2.getByText("15.300").waitFor();
    await s2.getByRole("button", { name: /Chat live/ }).click();
    await s2.getByText("gg!").waitFor();

    // A party of the two live streams; its candidate is rendered and the manager refuses it.
    const section = page.locator("[data-party-section]");
    await section.locator('[data-pick="s1"] input').check();
    await section.locator('[data-pick="s2"] input').check();
    await section.getByLabel("Party Name").fill("Duo Ranked");
    await section.getByRole("button", { name: "Buat Party Group" }).click();
    await page.locator('[data-party-id="p1"][data-status="ready"]').waitFor();
    await page.locator('[data-party-id="p1"] [data-sync-quality]').getByText("GOOD").waitFor();
    const candidate = page.locator('[data-candidate-id="p1-1"]');
    await candidate.waitFor();
    await candidate.getByText("✓ Puncak kuat").waitFor();
    assert.equal(await candidate.locator("[data-tile]").count(), 2);
    await candidate.getByRole("button", { name: "Render Klip" }).click();
    await page.locator('[data-candidate-id="p1-1"][data-status="failed"]').waitFor();
    await page.getByRole("alert").getByText("Render Party Clip belum tersedia di worker ini.").waitFor();
    await candidate.getByRole("button", { name: "Ulangi Render" }).waitFor();
    const [created] = await callsOf(page, "create_multistream_party");
    assert.deepEqual(created, {
      name: "Duo Ranked",
      streamIds: ["s1", "s2"],
      mode: "auto_director",
      gameplayDirectorMode: "auto",
      smartAudio: true,
    });
    const [rendered] = await callsOf(page, "render_multistream_party_candidate");
    assert.equal(rendered.candidateId, "p1-1");
    assert.equal(rendered.renderQuality, "auto");

    assert.deepEqual(problems, []);
    console.log("browser test passed: multi-stream dashboard and a party in Chromium");
  });
}

run(main);

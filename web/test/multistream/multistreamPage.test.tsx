// The "Multi-Stream" page in the main window against a fake host: the source form's checks and
// the capacity warning, starting, following and stopping a stream, restoring stored sessions
// (with their stream map only under the layout it belongs to), the stream-map dialog, the hook
// queue's list, its settings and notifications, and the hand-over of older live items.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, Refusal, type Answer, type FakeHost } from "../fakeHost";
import { MAIN_WINDOW_ANSWERS } from "../app/mainWindowAnswers";
import { dashboardStore, resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetMultistreamStore } from "../../multistream/multistreamStore";
import { hookQueue } from "../../multistream/hookQueueStore";
import { liveMonitor } from "../../multistream/liveMonitorStore";
import { STORAGE_KEYS } from "../../common/storage";
import { streamLog } from "../../multistream/dashboard/streamLog";
import unreachable from "./recorded/unreachable-stream.json";

const COMPATIBILITY = {
  overall: "Siap",
  safe_capacity: 2,
  maximum_tested_capacity: 3,
  current_available_capacity: 2,
  benchmark: { hardware_encode: false, encoder: "libx264", gpu: { available: false, name: "" }, proxy_realtime: 3.25 },
};
const SNAPSHOT = {
  seq: 1,
  paused: false,
  concurrency: 2,
  has_settings: true,
  budget: { capacity: 2, active: 0, multistream: 0, dashboard: 0, party: 0 },
  items: [],
};
const TWITCH = "https://www.twitch.tv/e2elive";
const MAP = { version: 1, manual: true, mode: "stack", streamer: { box: [0.7, 0.7, 0.3, 0.3] }, guests: { tiles: [] } };

let host: FakeHost;
let nextStream = 0;

function startHost(answers: Record<string, Answer> = {}): FakeHost {
  host = installFakeHost({
    answers: {
      ...MAIN_WINDOW_ANSWERS,
      multistream_hook_queue_snapshot: SNAPSHOT,
      multistream_hook_queue_set_settings: null,
      multistream_hook_queue_enqueue: null,
      get_multistream_runtime: {
        running: false,
        safe_capacity: 0,
        detection: { paused_all: true, paused_streams: [] },
        active_streams: [],
        buffer_path: "",
      },
      run_multistream_compatibility: COMPATIBILITY,
      start_multistream: () => `stream${String(++nextStream).padStart(6, "0")}`,
      stop_multistream: null,
      show_system_notification: null,
      ...answers,
    },
  });
  return host;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 6; i++) await act(async () => {});
}

async function openPage(): Promise<void> {
  render(<AppRoot initialLanguage="id" editorId="" />);
  await settle();
  fireEvent.click(within(screen.getByRole("navigation")).getByText("Multi-Stream"));
  await settle();
}

function ready(fields: Record<string, unknown> = {}): void {
  window.localStorage.setItem(STORAGE_KEYS.multistreamCompatibility, JSON.stringify({ ...COMPATIBILITY, ...fields }));
  window.localStorage.setItem(STORAGE_KEYS.multistreamTutorialSeen, "true");
  window.localStorage.setItem(STORAGE_KEYS.externalContentAcknowledged, "true");
}

async function submit(url: string, layout = "auto"): Promise<void> {
  fireEvent.change(screen.getByLabelText("Livestream URL"), { target: { value: url } });
  fireEvent.change(screen.getByLabelText("Layout"), { target: { value: layout } });
  fireEvent.submit(document.getElementById("multistream-source-form")!);
  await settle();
}

const logLines = () => [...document.querySelectorAll("[data-hook-log] li")].map((line) => line.querySelector(":scope > span")?.textContent);
const errorLine = () => screen.queryByRole("alert")?.textContent ?? "";
const card = (id: string) => document.querySelector(`[data-stream-id="${id}"]`) as HTMLElement | null;
const emit = async (event: string, payload: unknown) => {
  await act(async () => host.emit(event, payload));
  await settle();
};

beforeEach(() => {
  nextStream = 0;
});

afterEach(() => {
  vi.useRealTimers();
  resetDashboardRuntime();
  resetMultistreamStore();
  hookQueue.reset();
  liveMonitor.reset();
  streamLog.reset();
});

describe("compatibility and the source form", () => {
  it("runs the compatibility test from the empty state, then shows the form and the card", async () => {
    startHost();
    await openPage();
    expect(screen.getByText("Analyzing Your PC diperlukan")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Jalankan Tes Kompatibilitas" }));
    await settle();
    expect(screen.getByRole("status").textContent).toContain("Tes kompatibilitas selesai: kapasitas aman 2 stream.");
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.multistreamCompatibility)!)).toEqual(COMPATIBILITY);
    expect(screen.getByText("Tambah Livestream")).toBeTruthy();
    expect(screen.getByText("3.3× realtime")).toBeTruthy();
    expect(screen.getByText("Performance Mode AUTO · CPU encode fallback")).toBeTruthy();
  });

  it("checks the address, the content rights and the first use before anything starts", async () => {
    startHost();
    window.localStorage.setItem(STORAGE_KEYS.multistreamCompatibility, JSON.stringify(COMPATIBILITY));
    await openPage();
    await submit("https://www.twitch.tv/directory");
    expect(errorLine()).toContain("Masukkan URL livestream YouTube, kanal Twitch, atau TikTok Live yang valid.");
    await submit(TWITCH);
    // Acknowledging the content rights submits the form again, which now asks the first-use question.
    fireEvent.click(screen.getByRole("button", { name: /Saya Mengerti|Lanjutkan/ }));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 5)));
    await settle();
    expect(screen.getByText("Ukur kapasitas PC sebelum monitoring")).toBeTruthy();
    expect(host.callsOf("start_multistream")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Batal" }));
    await settle();
    expect(screen.queryByText("Ukur kapasitas PC sebelum monitoring")).toBeNull();
  });

  it("asks no first-use question after the test from the empty state, and one answered goes on with the start", async () => {
    startHost();
    window.localStorage.setItem(STORAGE_KEYS.externalContentAcknowledged, "true");
    await openPage();
    fireEvent.click(screen.getByRole("button", { name: "Jalankan Tes Kompatibilitas" }));
    await settle();
    await submit(TWITCH);
    expect(screen.queryByText("Ukur kapasitas PC sebelum monitoring")).toBeNull();
    expect(host.callsOf("start_multistream")).toMatchObject([{ url: TWITCH }]);
    expect(document.querySelector("[data-capacity-warning]")).toBeNull();

    // Measured before but never asked: the question's button starts the stream without a second test.
    window.localStorage.removeItem(STORAGE_KEYS.multistreamTutorialSeen);
    await submit("https://www.twitch.tv/other");
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Mulai Monitoring" }));
    await settle();
    expect(host.callsOf("run_multistream_compatibility")).toHaveLength(1);
    expect(host.callsOf("start_multistream").map((args) => args.url)).toEqual([TWITCH, "https://www.twitch.tv/other"]);
  });

  it("opens the capacity warning at the safe capacity, whatever was free while the test ran; Lanjutkan Saja starts with force", async () => {
    startHost();
    // Measured while a render of the dashboard took the machine: nothing free then.
    ready({ safe_capacity: 1, current_available_capacity: 0 });
    window.localStorage.setItem(
      STORAGE_KEYS.multistreamSession,
      JSON.stringify([{ stream_id: "old", url: "https://youtu.be/abc", mode: "auto", status: "live", highlights: 0 }]),
    );
    await openPage();
    // Restored sessions come back stopped, so the capacity is still free.
    expect(card("old")?.dataset.status).toBe("stopped");
    await submit(TWITCH);
    expect(host.callsOf("start_multistream")).toHaveLength(1);
    await submit("https://www.twitch.tv/other");
    expect(document.querySelector("[data-capacity-warning]")).not.toBeNull();
    expect(host.callsOf("start_multistream")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Lanjutkan Saja" }));
    await settle();
    expect(host.callsOf("start_multistream")[1]).toMatchObject({
      url: "https://www.twitch.tv/other",
      force: true,
      optimized: false,
      clipLength: 90,
    });
    expect(document.querySelector("[data-capacity-warning]")).toBeNull();
  });

  it("takes the safe capacity when the compatibility answer has no available figure", async () => {
    startHost();
    ready({ current_available_capacity: undefined, safe_capacity: 1 });
    await openPage();
    await submit(TWITCH);
    expect(host.callsOf("start_multistream")).toHaveLength(1);
    await submit("https://www.twitch.tv/other");
    expect(document.querySelector("[data-capacity-warning]")).not.toBeNull();
  });
});

describe("a watched stream", () => {
  it("starts, follows the manager's events, shows its hook items and stops", async () => {
    startHost();
    ready();
    await openPage();
    await submit(TWITCH);
    expect(host.callsOf("start_multistream")).toEqual([
      {
        url: TWITCH,
        mode: "auto",
        clipLength: 90,
        layout: "auto",
        bufferMinutes: 12,
        force: false,
        optimized: false,
        safeCapacityHint: 2,
        renderOutputDir: "",
        computeBackend: "auto",
        visionBackend: "auto",
        videoEncoder: "auto",
        gpuIndex: 0,
      },
    ]);
    const id = "stream000001";
    expect(card(id)?.textContent).toContain("Menghubungkan livestream...");
    expect(screen.getByRole("status").textContent).toContain("Livestream masuk Stream Manager.");
    expect((screen.getByLabelText("Livestream URL") as HTMLInputElement).value).toBe("");

    // The same channel again is refused by the page.
    await submit("https://twitch.tv/E2ELive/");
    expect(errorLine()).toContain("Livestream ini sudah dimonitor.");

    await emit("multistream-event", {
      type: "stream_added",
      stream_id: id,
      url: TWITCH,
      mode: "auto",
      status: "connecting",
      clip_length: 90,
      buffer_minutes: 12,
    });
    await emit("multistream-event", {
      type: "stream_update",
      stream_id: id,
      status: "live",
      title: "E2E Live",
      activity: "Segmen 3 dianalisis",
    });
    expect(card(id)?.querySelector("[data-stream-status]")?.textContent).toBe("● LIVE · deteksi dijeda");
    expect(card(id)?.textContent).toContain("Segmen 3 dianalisis");

    await emit("multistream-hook-queue", {
      type: "job",
      event: "JOB_CREATED",
      seq: 2,
      item: {
        id: "h1",
        status: "QUEUED",
        stream_id: id,
        output_name: "E2E Live - Highlight 01",
        hook_score: 88,
        detected_at: 1,
        created_at: 1,
      },
    });
    const item = () => document.querySelector('[data-hook-item="h1"]') as HTMLElement;
    expect(item().dataset.status).toBe("QUEUED");
    expect(within(item()).getByText("○ Antre")).toBeTruthy();
    expect(card(id)?.querySelector('[data-fact="hooks"]')?.textContent).toBe("1");
    await emit("multistream-hook-queue", {
      type: "job",
      event: "JOB_COMPLETED",
      seq: 3,
      item: { id: "h1", status: "READY", stream_id: id, output_name: "E2E Live - Highlight 01", progress: 100, output_path: "/out/h1.mp4" },
    });
    expect(item().dataset.status).toBe("READY");
    expect(within(item()).getByRole("button", { name: "Lokasi file" })).toBeTruthy();
    expect(card(id)?.querySelector('[data-fact="ready"]')?.textContent).toBe("1");
    expect(logLines()).toContain("Klip siap: E2E Live - Highlight 01");
    expect(host.callsOf("show_system_notification")).toEqual([{ title: "Tarvoni", message: "E2E Live - Highlight 01 selesai diproses." }]);

    fireEvent.click(within(card(id)!).getByRole("button", { name: "Hentikan Stream" }));
    await settle();
    expect(host.callsOf("stop_multistream")).toEqual([{ streamId: id }]);
    expect(card(id)).not.toBeNull();
    await emit("multistream-event", { type: "stream_removed", stream_id: id });
    expect(card(id)).toBeNull();
  });

  it("a stream the manager ended may be started again and processed as a video", async () => {
    startHost();
    ready();
    await openPage();
    await submit(TWITCH);
    await emit("multistream-event", {
      type: "stream_inactive",
      stream_id: "stream000001",
      status: "finished",
      message: "Livestream selesai.",
    });
    expect(card("stream000001")?.dataset.status).toBe("finished");
    fireEvent.click(within(card("stream000001")!).getByRole("button", { name: "Proses sebagai Video" }));
    await settle();
    const [queued] = dashboardStore().engine.getSnapshot().queue;
    expect(queued).toMatchObject({ label: "Livestream - Video Lengkap", origin: "multistream", value: TWITCH, source: "url" });
    expect(queued.id).toMatch(/^finished-live-[0-9a-f-]{36}$/);
    expect(queued.resumeKey).toMatch(/^finished-live-[0-9a-z]+$/);
    expect(queued.options).toMatchObject({ subtitle_mode: "on", smart_layout_layout: "auto", smart_layout_category: "" });
    await submit(TWITCH);
    expect(host.callsOf("start_multistream")).toHaveLength(2);
    expect(errorLine()).toBe("");
  });

  it("a stream the manager could not read ends failed, with its reason, yt-dlp's words and a log line", async () => {
    // The bundled manager's events for an address it cannot reach (recorded with the fake yt-dlp).
    const [added, ended] = unreachable.events as Record<string, unknown>[];
    startHost({ start_multistream: () => added.stream_id as string });
    ready();
    await openPage();
    await submit(added.url as string);
    await emit("multistream-event", added);
    await emit("multistream-event", ended);
    const failed = card(added.stream_id as string)!;
    expect(failed.dataset.status).toBe("failed");
    expect(failed.querySelector("[data-stream-status]")?.textContent).toBe("✕ Gagal");
    expect(failed.querySelector("[data-connection]")?.textContent).toBe("Livestream tidak dapat dibuka");
    const sentence = "Tidak ada koneksi internet, atau situsnya tidak dapat dihubungi. Periksa jaringan, lalu coba lagi.";
    expect(failed.querySelector("[data-stream-failure='network'] .failure-sentence")?.textContent).toBe(sentence);
    expect(failed.querySelector("details.failure-details summary")?.textContent).toBe("Rincian teknis");
    expect(failed.querySelector("details.failure-details pre")?.textContent).toBe(ended.error);
    expect(failed.textContent).toContain("Livestream tidak dapat dibuka: tidak ada data siaran yang diterima.");
    const buttons = within(failed)
      .getAllByRole("button")
      .map((button) => button.textContent);
    expect(buttons).toEqual(["Buka", "Pulihkan", "Hapus Sesi"]);
    expect(logLines()).toEqual([`Livestream gagal: ${added.url} — ${sentence}`]);
    // Trying again starts the same address anew.
    fireEvent.click(within(failed).getByRole("button", { name: "Pulihkan" }));
    await settle();
    expect(host.callsOf("start_multistream").map((call) => call.url)).toEqual([added.url, added.url]);
  });

  it("keeps what the manager said before the start's answer", async () => {
    // The manager cannot read the stream: it ends it at once, before the command's answer.
    const endsAtOnce = (id: string, url: string) => {
      host.emit("multistream-event", {
        type: "stream_added",
        stream_id: id,
        url,
        mode: "auto",
        status: "connecting",
        activity: "Menghubungkan livestream...",
      });
      host.emit("multistream-event", {
        type: "stream_inactive",
        stream_id: id,
        status: "finished",
        error: "yt-dlp tidak ditemukan",
        message: "yt-dlp tidak ditemukan",
      });
      return id;
    };
    startHost({ start_multistream: (args) => endsAtOnce("stream000001", String(args.url)) });
    ready();
    await openPage();
    await submit(TWITCH);
    expect(card("stream000001")?.dataset.status).toBe("finished");
    expect(card("stream000001")?.textContent).toContain("yt-dlp tidak ditemukan");
    expect(card("stream000001")?.textContent).not.toContain("Menghubungkan livestream...");
  });

  it("keeps what the manager said before a restore's answer", async () => {
    startHost({
      start_multistream: (args) => {
        host.emit("multistream-event", {
          type: "stream_added",
          stream_id: "stream000009",
          url: args.url,
          mode: "auto",
          status: "connecting",
        });
        host.emit("multistream-event", {
          type: "stream_inactive",
          stream_id: "stream000009",
          status: "finished",
          error: "yt-dlp tidak ditemukan",
          message: "yt-dlp tidak ditemukan",
        });
        return "stream000009";
      },
    });
    ready();
    window.localStorage.setItem(
      STORAGE_KEYS.multistreamSession,
      JSON.stringify([{ stream_id: "b", url: "https://www.twitch.tv/bee", mode: "auto", status: "live", highlights: 0 }]),
    );
    await openPage();
    fireEvent.click(within(card("b")!).getByRole("button", { name: "Pulihkan" }));
    await settle();
    expect(card("b")).toBeNull();
    expect(card("stream000009")?.dataset.status).toBe("finished");
    expect(card("stream000009")?.textContent).toContain("yt-dlp tidak ditemukan");
    expect(card("stream000009")?.textContent).not.toContain("Menghubungkan ulang livestream...");
  });

  it("shows a refused start unchanged and keeps no record", async () => {
    startHost({ start_multistream: new Refusal("SYSTEM CAPACITY WARNING: 2 stream aktif.") });
    ready();
    await openPage();
    await submit(TWITCH);
    expect(errorLine()).toContain("SYSTEM CAPACITY WARNING: 2 stream aktif.");
    expect(document.querySelectorAll("[data-stream-id]")).toHaveLength(0);
  });
});

describe("restoring stored sessions", () => {
  const stored = [
    {
      stream_id: "a",
      url: "https://youtu.be/AAA",
      mode: "gaming",
      status: "live",
      highlights: 3,
      requested_layout: "stream_map",
      manual_layout_map: MAP,
      buffer_minutes: 20,
    },
    {
      stream_id: "b",
      url: "https://www.twitch.tv/bee",
      mode: "auto",
      status: "live",
      highlights: 0,
      smart_layout: { layout: "cam_top" },
      manual_layout_map: MAP,
    },
    {
      stream_id: "c",
      url: "https://www.tiktok.com/@see/live",
      mode: "auto",
      status: "connecting",
      highlights: 0,
      requested_layout: "stream_map",
    },
  ];

  it("sends a stored stream map only with the layout it belongs to, and asks for a map when there is none", async () => {
    startHost();
    ready({ current_available_capacity: 5 });
    window.localStorage.setItem(STORAGE_KEYS.multistreamSession, JSON.stringify(stored));
    await openPage();
    expect([...document.querySelectorAll<HTMLElement>("[data-stream-id]")].map((el) => el.dataset.status)).toEqual([
      "stopped",
      "stopped",
      "stopped",
    ]);
    for (const id of ["a", "b"]) {
      fireEvent.click(within(card(id)!).getByRole("button", { name: "Pulihkan" }));
      await settle();
    }
    const [first, second] = host.callsOf("start_multistream");
    expect(first).toMatchObject({
      url: "https://youtu.be/AAA",
      mode: "gaming",
      layout: "stream_map",
      bufferMinutes: 20,
      manualLayoutMap: MAP,
    });
    expect(second).toMatchObject({ url: "https://www.twitch.tv/bee", layout: "cam_top", bufferMinutes: 12 });
    expect(second).not.toHaveProperty("manualLayoutMap");
    expect(screen.queryByText("Pilih frame")).toBeNull();

    fireEvent.click(within(card("c")!).getByRole("button", { name: "Pulihkan" }));
    await settle();
    expect(card("stream000003")?.textContent).toContain("Menghubungkan ulang livestream...");
    expect(screen.getByRole("dialog").textContent).toContain("Pilih frame Facecam");
  });

  it("brings a stream that had failed back as failed, in words, the tool's text folded under the details", async () => {
    const failed = unreachable.events.reduce<Record<string, unknown>>((record, event) => ({ ...record, ...event }), {});
    delete failed.type;
    expect(failed.status).toBe("failed");
    startHost();
    ready();
    window.localStorage.setItem(STORAGE_KEYS.multistreamSession, JSON.stringify([failed, stored[0]]));
    await openPage();
    const failedCard = card(String(failed.stream_id))!;
    expect(failedCard.dataset.status).toBe("failed");
    expect(failedCard.textContent).not.toContain("Sesi sebelumnya terputus");
    const raw = within(failedCard).getByText(String(failed.error));
    expect((raw.closest("details") as HTMLDetailsElement).open).toBe(false);
    // The stream that was being watched is the one the restart interrupted.
    expect(card("a")?.dataset.status).toBe("stopped");
    expect(card("a")?.textContent).toContain("Sesi sebelumnya terputus");
  });

  it("a failed restore leaves the session stopped with its message", async () => {
    startHost({ start_multistream: new Refusal("Livestream tidak dapat dibaca.") });
    ready();
    window.localStorage.setItem(STORAGE_KEYS.multistreamSession, JSON.stringify(stored.slice(1, 2)));
    await openPage();
    fireEvent.click(within(card("b")!).getByRole("button", { name: "Pulihkan" }));
    await settle();
    expect(card("b")?.dataset.status).toBe("stopped");
    expect(card("b")?.textContent).toContain("Restore gagal. Coba lagi.");
    expect(errorLine()).toContain("Restore livestream gagal: Livestream tidak dapat dibaca.");
  });
});

describe("the stream-map dialog on the page", () => {
  it("opens after a start with the stream map, and cancelling a waiting stream stops it", async () => {
    startHost();
    ready();
    await openPage();
    await submit("https://youtu.be/MAP", "stream_map");
    expect(host.callsOf("start_multistream")[0]).toMatchObject({ layout: "stream_map" });
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Menunggu frame livestream");
    expect(within(dialog).getByRole("button", { name: "Konfirmasi Facecam" }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(within(dialog).getByRole("button", { name: "Batal" }));
    await settle();
    expect(host.callsOf("stop_multistream")).toEqual([{ streamId: "stream000001" }]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("choosing auto in a stream's selector starts a re-analysis instead of a layout change", async () => {
    startHost({ reanalyze_multistream_layout: null, update_multistream_layout: null });
    ready();
    await openPage();
    await submit(TWITCH);
    await emit("multistream-event", {
      type: "stream_update",
      stream_id: "stream000001",
      status: "live",
      smart_layout: { layout: "cam_top" },
    });
    fireEvent.change(within(card("stream000001")!).getByLabelText("Layout stream"), { target: { value: "auto" } });
    await settle();
    expect(host.callsOf("reanalyze_multistream_layout")).toEqual([{ streamId: "stream000001" }]);
    expect(host.callsOf("update_multistream_layout")).toEqual([]);
    expect(card("stream000001")?.textContent).toContain("Smart Layout re-analysis queued");
    expect(within(card("stream000001")!).queryByLabelText("Layout stream")).toBeNull();
  });

  it("keeps a re-analysed layout that arrives before the command's answer; a refusal puts the stream back", async () => {
    startHost({
      // The manager analyses at once: its event reaches the page before the command answers.
      reanalyze_multistream_layout: (args) => {
        host.emit("multistream-event", {
          type: "stream_update",
          stream_id: args.streamId,
          smart_layout: { layout: "cam_bottom" },
          activity: "Layout dianalisis ulang",
        });
        return null;
      },
    });
    ready();
    await openPage();
    await submit(TWITCH);
    await emit("multistream-event", {
      type: "stream_update",
      stream_id: "stream000001",
      status: "live",
      activity: "Segmen 3 dianalisis",
      smart_layout: { layout: "cam_top" },
    });
    const selector = () => within(card("stream000001")!).queryByLabelText("Layout stream") as HTMLSelectElement | null;
    fireEvent.change(selector()!, { target: { value: "auto" } });
    await settle();
    expect(card("stream000001")?.textContent).toContain("Layout dianalisis ulang");
    expect(selector()?.value).toBe("cam_bottom");

    host.answer("reanalyze_multistream_layout", new Refusal("Stream tidak ditemukan."));
    fireEvent.click(within(card("stream000001")!).getByRole("button", { name: "Analisis Ulang Layout" }));
    await settle();
    expect(errorLine()).toContain("Re-analysis layout stream gagal: Stream tidak ditemukan.");
    expect(card("stream000001")?.textContent).toContain("Layout dianalisis ulang");
    expect(selector()?.value).toBe("cam_bottom");
  });
});

describe("the hook queue's upkeep", () => {
  it("sends the processing settings 500 ms after start, without review and resume keys or empty folders", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    startHost();
    window.localStorage.setItem(STORAGE_KEYS.renderOutputDir, JSON.stringify("/render"));
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    expect(host.callsOf("multistream_hook_queue_set_settings")).toEqual([]);
    await act(async () => vi.advanceTimersByTime(600));
    const [call] = host.callsOf("multistream_hook_queue_set_settings");
    expect(call.renderOutputDir).toBe("/render");
    expect(call).not.toHaveProperty("downloadOutputDir");
    expect(call.settings).not.toHaveProperty("review_before_render");
    expect(call.settings).not.toHaveProperty("resume_key");
    expect(call.settings).toMatchObject({ output_preset: "tiktok" });
  });

  it("keeps an older live item in the stored queue until the hook queue takes it", async () => {
    const items = [
      { id: "live-1", status: "waiting", value: "/cache/one.mp4", outputGroup: "Laga", outputName: "Laga - Highlight 01" },
      { id: "live-2", status: "running", value: "/cache/two.mp4", outputGroup: "Laga", outputName: "Laga - Highlight 02" },
      {
        id: "queue-1-0-0",
        label: "A",
        source: "url",
        value: "https://youtu.be/x",
        resumeKey: "src-1",
        status: "completed",
        progress: 100,
        options: {},
      },
    ];
    window.localStorage.setItem(STORAGE_KEYS.queue, JSON.stringify(items));
    startHost({
      multistream_hook_queue_enqueue: ({ candidate }) =>
        (candidate as { path: string }).path === "/cache/one.mp4" ? new Refusal("Antrean hook penuh.") : null,
    });
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    expect(host.callsOf("multistream_hook_queue_enqueue")).toEqual([
      { candidate: { path: "/cache/one.mp4", stream_id: "legacy", stream_title: "Laga", title: "Laga - Highlight 01" } },
      { candidate: { path: "/cache/two.mp4", stream_id: "legacy", stream_title: "Laga", title: "Laga - Highlight 02" } },
    ]);
    const storedIds = () => (JSON.parse(window.localStorage.getItem(STORAGE_KEYS.queue)!) as { id: string }[]).map((item) => item.id);
    expect(storedIds()).toEqual(["live-1", "queue-1-0-0"]);
    // A later write of the dashboard's queue keeps the refused item too.
    await act(async () => new Promise((resolve) => setTimeout(resolve, 500)));
    expect(storedIds().sort()).toEqual(["live-1", "queue-1-0-0"]);
  });
});

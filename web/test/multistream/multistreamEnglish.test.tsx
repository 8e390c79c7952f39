// The "Multi-Stream" page in English: the page translator turns its Indonesian texts (and the
// host's messages it shows) into English from the phrase table, and back again exactly.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, Refusal } from "../fakeHost";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetMultistreamStore } from "../../multistream/multistreamStore";
import { hookQueue } from "../../multistream/hookQueueStore";
import { liveMonitor } from "../../multistream/liveMonitorStore";
import { STORAGE_KEYS } from "../../common/storage";
import { TRANSLATED_ATTRIBUTES } from "../../common/translator";

// Words that only stay on the page when a text was left untranslated.
const TELL_TALE = [
  "Hentikan",
  "Pulihkan",
  "Antrean",
  "Kandidat",
  "Belum",
  "Menghubungkan",
  "Sesi",
  "Gambar",
  "Koneksi",
  "Terhubung",
  "Siap",
  "Hapus",
  "Tambah",
  "Kapasitas",
  "Batas",
  "menit",
  "Berhenti",
  "Cari",
  "Rekomendasi",
  "dimonitor",
  "Ulangi",
  "Jeda",
  "Paralel",
  "Tampilkan",
  "Buka",
  "Dibatalkan",
  "Gagal",
  "terdeteksi",
  "diproses",
  "antre",
  "skor",
  "dan",
  "untuk",
];
const TELL_TALE_PATTERN = new RegExp(`(^|[^\\p{L}])(${TELL_TALE.join("|")})(?![\\p{L}])`, "iu");

function pageTexts(): string[] {
  const texts: string[] = [];
  const root = document.querySelector("[data-multistream-page]")!;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if ((node as Text).data.trim()) texts.push((node as Text).data);
  for (const element of root.querySelectorAll("*")) {
    for (const name of TRANSLATED_ATTRIBUTES) {
      const value = element.getAttribute(name);
      if (value) texts.push(`${name}: ${value}`);
    }
  }
  return texts;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 6; i++) await act(async () => {});
}

const ITEMS = [
  {
    id: "a",
    status: "READY",
    stage: "completed",
    progress: 100,
    stream_id: "s1",
    stream_title: "Laga",
    output_name: "Laga - Highlight 01",
    output_path: "/o/a.mp4",
    detected_at: 3,
    updated_at: 3,
  },
  {
    id: "b",
    status: "FAILED",
    stage: "rendering",
    progress: 60,
    stream_id: "s1",
    output_name: "Laga - Highlight 02",
    error: "Antrean hook penuh.",
    detected_at: 2,
    updated_at: 2,
  },
  {
    id: "c",
    status: "RENDERING",
    stage: "rendering",
    progress: 30,
    stream_id: "s1",
    output_name: "Laga - Highlight 03",
    detected_at: 1,
    updated_at: 1,
  },
];

beforeEach(() => {
  window.localStorage.setItem(
    STORAGE_KEYS.multistreamCompatibility,
    JSON.stringify({ overall: "Siap", safe_capacity: 2, maximum_tested_capacity: 2, current_available_capacity: 2, benchmark: {} }),
  );
  window.localStorage.setItem(
    STORAGE_KEYS.multistreamSession,
    JSON.stringify([
      { stream_id: "s0", url: "https://youtu.be/old", mode: "auto", status: "live", highlights: 1 },
      { stream_id: "s1", url: "https://www.twitch.tv/laga", mode: "auto", status: "live", highlights: 3 },
    ]),
  );
});

afterEach(() => {
  resetDashboardRuntime();
  resetMultistreamStore();
  hookQueue.reset();
  liveMonitor.reset();
});

describe("multi-stream page in English", () => {
  it("shows the form, search, cards, hook queue and messages in English and restores the Indonesian texts exactly", async () => {
    const host = installFakeHost({
      answers: {
        cleanup_cache: 0,
        get_output_directories: null,
        "plugin:app|version": "2.0.3",
        "plugin:deep-link|get_current": null,
        multistream_hook_queue_snapshot: { seq: 1, paused: false, concurrency: 2, has_settings: false, budget: null, items: ITEMS },
        multistream_hook_queue_set_settings: null,
        start_multistream: "s1",
        stop_multistream: null,
        get_multistream_runtime: new Refusal("x"),
      },
    });
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    fireEvent.click(within(screen.getByRole("navigation")).getByText("Multi-Stream"));
    await settle();
    // One stream running again, with its manager events.
    fireEvent.click(within(document.querySelector('[data-stream-id="s1"]') as HTMLElement).getByRole("button", { name: "Pulihkan" }));
    await settle();
    await act(async () =>
      host.emit("multistream-event", { type: "stream_update", stream_id: "s1", status: "live", activity: "Memantau livestream" }),
    );
    await act(async () =>
      host.emit("multistream-hook-queue", {
        type: "job",
        event: "JOB_CREATED",
        seq: 2,
        item: { id: "d", status: "DETECTED", stream_id: "s1", output_name: "Laga - Highlight 04", hook_score: 70.2 },
      }),
    );
    const job = (seq: number, event: string, item: Record<string, unknown>) =>
      act(async () =>
        host.emit("multistream-hook-queue", {
          type: "job",
          event,
          seq,
          item: { stream_id: "s1", output_name: "Laga - Highlight 04", ...item },
        }),
      );
    await job(3, "JOB_STARTED", { id: "d", status: "DOWNLOADING", stage: "downloading" });
    await job(4, "JOB_STAGE_CHANGED", { id: "d", status: "ANALYZING", stage: "transcribing" });
    await job(5, "JOB_FAILED", { id: "d", status: "FAILED", stage: "failed", failed_stage: "rendering", error: "Disk penuh" });
    await settle();
    const indonesian = pageTexts();
    expect(indonesian).toContain("Hentikan Stream");

    fireEvent.click(within(screen.getByRole("navigation")).getByText("Konfigurasi"));
    await settle();
    fireEvent.change(document.getElementById("interface-language")!, { target: { value: "en" } });
    await settle();
    fireEvent.click(within(screen.getByRole("navigation")).getByText("Multi-Stream"));
    await settle();
    for (const text of [
      "Add Livestream",
      "Stream capacity",
      "Start Monitoring",
      "Search active YouTube livestreams",
      "Stop Stream",
      "Restore",
      "Delete Session",
      "Processing queue",
      "Ready",
      "Failed",
      "File Location",
      "The hook queue is full.",
      "Watching the livestream",
      "Connected",
      "Monitoring stopped",
      "Hooks detected",
      "The previous session was interrupted. Restore to continue.",
    ]) {
      expect(screen.getAllByText(text).length, text).toBeGreaterThan(0);
    }
    const log = [...document.querySelectorAll("[data-hook-log] li")].map((line) => line.querySelector(":scope > span")?.textContent);
    expect(log).toContain("Hook detected: Laga - Highlight 04 (score 70)");
    expect(log).toContain("Laga - Highlight 04: Transcription started (after loading the source)");
    // A host error the page does not know stays as it is.
    expect(log).toContain("Failed: Laga - Highlight 04 at stage render — Disk penuh");
    const leftovers = pageTexts().filter((text) => TELL_TALE_PATTERN.test(text));
    expect(leftovers).toEqual([]);

    fireEvent.click(within(screen.getByRole("navigation")).getByText("Configuration"));
    await settle();
    fireEvent.change(document.getElementById("interface-language")!, { target: { value: "id" } });
    await settle();
    fireEvent.click(within(screen.getByRole("navigation")).getByText("Multi-Stream"));
    await settle();
    expect(pageTexts()).toEqual(indonesian);
  });
});

// The party section, the "Hasil Multi-Stream" page and a result's editor inside the main window,
// read in English: the page translator leaves no Indonesian text of theirs behind, and switching
// back restores the Indonesian texts exactly.
import { beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, Refusal } from "../fakeHost";
import { STORAGE_KEYS } from "../../common/storage";
import { TRANSLATED_ATTRIBUTES } from "../../common/translator";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetMultistreamStore } from "../../multistream/multistreamStore";
import { hookQueue } from "../../multistream/hookQueueStore";
import { liveMonitor } from "../../multistream/liveMonitorStore";
import { resetResultsStore } from "../../multistream/results/resultsStore";
import managerRun from "./recorded/manager-run.json";

// Words that only stay on the page when a text was left untranslated.
const TELL_TALE = [
  "tunggu",
  "kamera",
  "Momen",
  "Putar",
  "Belum",
  "Pilih",
  "Gagal",
  "gagal",
  "Hapus",
  "Buka",
  "Tutup",
  "Perubahan",
  "Awal",
  "Akhir",
  "Naik",
  "Turun",
  "Transisi",
  "Pisah",
  "Durasi",
  "Urutan",
  "Sudah",
  "Tunggu",
  "Menunggu",
  "Skor",
  "Ulangi",
  "dan",
  "untuk",
  "hasil",
];
const TELL_TALE_PATTERN = new RegExp(`(^|[^\\p{L}])(${TELL_TALE.join("|")})(?![\\p{L}])`, "u");

function texts(root: Element): string[] {
  const found: string[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if ((node as Text).data.trim()) found.push((node as Text).data);
  for (const element of root.querySelectorAll("*")) {
    for (const name of TRANSLATED_ATTRIBUTES) {
      const value = element.getAttribute(name);
      if (value) found.push(`${name}: ${value}`);
    }
  }
  return found;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 8; i++) await act(async () => {});
}

const project = {
  schema_version: 1,
  transition: "cut",
  audio_normalize: true,
  segments: ["a", "b"].map((id) => ({
    id,
    title: id.toUpperCase(),
    path: `/v/${id}.mp4`,
    start: 0,
    end: 6,
    layout: "fill",
    crop_zoom: 1,
    crop_pan_x: 0,
    crop_pan_y: 0,
    audio_gain_db: 0,
    transition: "cut",
  })),
};
const rec = (id: string, fields: object = {}) => ({
  id,
  type: "highlight",
  title: `Clip ${id}`,
  path: `/v/${id}.mp4`,
  created_at: "2026-12-14T20:00:00.000Z",
  duration: 12,
  stream_title: "Grup",
  score: 80,
  start: 3,
  end: 15,
  source_path: "/s.mp4",
  quality: { status: "review", score: 60, reasons: ["Duplikat highlight terdeteksi pada katalog."] },
  ...fields,
});
const CANDIDATE = {
  candidate_id: "p1-1",
  party_id: "p1",
  title: "Duo",
  duration: 30,
  score: 81.6,
  status: "ready",
  quality_status: "pass",
  quality_reasons: [],
  sources: [
    { stream_id: "aaaa", title: "Stream aaaa", role: "gameplay", width: 1280, height: 720 },
    { stream_id: "bbbb", title: "Stream bbbb", role: "camera", width: 1920, height: 1080 },
  ],
  timeline: [{ start: 0, end: 8, phase: "SETUP", layout: "gameplay_only", source: "aaaa", sources: ["aaaa"] }],
};

beforeEach(() => {
  resetDashboardRuntime();
  resetMultistreamStore();
  resetResultsStore();
  hookQueue.reset();
  liveMonitor.reset();
});

describe("multi-stream parties and results in English", () => {
  it("leaves no Indonesian text in the party section, the results page or a result's editor, and restores them", async () => {
    const host = installFakeHost({
      answers: {
        check_dependencies: {
          worker: true,
          ffmpeg: true,
          ffprobe: true,
          speech_model: true,
          writable_directories: true,
          development_mode: false,
        },
        get_output_directories: { download_dir: "/v/Downloads", render_dir: "/v" },
        cleanup_cache: 0,
        shutdown_multistream: null,
        "plugin:app|version": "2.0.3",
        "plugin:deep-link|get_current": null,
        multistream_hook_queue_snapshot: { seq: 1, paused: false, concurrency: 2, has_settings: true, budget: null, items: [] },
        multistream_hook_queue_set_settings: null,
        get_multistream_runtime: { running: true, safe_capacity: 2, detection: null, active_streams: [], buffer_path: "" },
        open_edit_workspace_window: new Refusal("no window"),
      },
    });
    window.localStorage.setItem(
      STORAGE_KEYS.multistreamCompatibility,
      JSON.stringify({ overall: "Siap", safe_capacity: 2, maximum_tested_capacity: 3, current_available_capacity: 2, benchmark: {} }),
    );
    window.localStorage.setItem(STORAGE_KEYS.multistreamResults, JSON.stringify([rec("a"), rec("m", { type: "merged", project })]));
    window.localStorage.setItem(STORAGE_KEYS.tutorialViewed, "true");
    render(<AppRoot initialLanguage="en" editorId="" />);
    await settle();
    const nav = () => within(screen.getByRole("navigation"));

    fireEvent.click(nav().getByText("Multi-Stream"));
    await settle();
    for (const [id, status] of [
      ["aaaa", "live"],
      ["bbbb", "live"],
      ["cccc", "upcoming"],
    ]) {
      await act(async () =>
        host.emit("multistream-event", {
          type: "stream_added",
          stream_id: id,
          url: `https://www.twitch.tv/${id}`,
          title: `Stream ${id}`,
          status,
        }),
      );
    }
    await act(async () => host.emit("multistream-event", { type: "party_candidate", candidate: CANDIDATE }));
    // The bundled manager's party and its candidate, named after the party.
    for (const event of managerRun.events.filter((one) => ["party_created", "party_update", "party_candidate"].includes(one.type))) {
      await act(async () => host.emit("multistream-event", event));
    }
    await settle();
    const party = document.querySelector("[data-party-section]")!;
    expect(screen.getByRole("status").textContent).toMatch(/^Duo · Party Clip 1 ready to preview\./);
    const managed = party.querySelector('[data-candidate-id="p00000000001-1"]')!;
    expect(managed.querySelector("h3[translate=no]")?.textContent).toBe("Duo · Party Clip 1");
    expect(managed.querySelector(".party-segment")?.getAttribute("title")).toMatch(/^\S+ 0\.0-8\.0 s · .+ · partyone$/);
    expect(party.querySelector('[data-party-id="p00000000001"] h3')?.getAttribute("translate")).toBe("no");
    expect(party.querySelector('[data-pick="cccc"]')?.textContent).toContain("upcoming · waiting for an active capture");
    expect(party.querySelector('[data-candidate-id="p1-1"] .party-candidate-meta')?.textContent).toContain("bbbb · camera");
    expect(texts(party).filter((text) => TELL_TALE_PATTERN.test(text))).toEqual([]);

    fireEvent.click(nav().getByText("Multi-Stream Results"));
    await settle();
    const page = document.querySelector("[data-multistream-results]")!;
    expect(page.querySelector('[data-result-id="a"] .ms-result-facts')?.textContent).toBe("Score 80% · Moment 0:03–0:15");
    expect(page.querySelector('[data-result-id="a"] .ms-result-play')?.getAttribute("aria-label")).toBe("Play Clip a");
    expect(texts(page).filter((text) => TELL_TALE_PATTERN.test(text))).toEqual([]);

    // The merged result's editor inside the main window (no window could be opened).
    fireEvent.click(within(page.querySelector('[data-result-id="m"]') as HTMLElement).getByRole("button", { name: "Edit" }));
    await settle();
    const dialog = document.querySelector(".ms-result-dialog")!;
    expect(dialog.textContent).toContain("Split at the playhead");
    expect(texts(dialog).filter((text) => TELL_TALE_PATTERN.test(text))).toEqual([]);
    fireEvent.click(within(dialog as HTMLElement).getByRole("button", { name: "Close" }));
    await settle();

    // Back in Indonesian: the page's own texts as written.
    fireEvent.click(nav().getByText("Configuration"));
    await settle();
    fireEvent.change(document.getElementById("interface-language")!, { target: { value: "id" } });
    await settle();
    fireEvent.click(nav().getByText("Hasil Multi-Stream"));
    await settle();
    const back = document.querySelector("[data-multistream-results]")!;
    expect(back.querySelector('[data-result-id="a"] .ms-result-facts')?.textContent).toBe("Score 80% · Momen 0:03–0:15");
    expect(back.querySelector('[data-result-id="a"] .ms-result-play')?.getAttribute("aria-label")).toBe("Putar Clip a");
  });
});

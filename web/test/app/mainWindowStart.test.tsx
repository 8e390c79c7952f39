// The main window's start and end as a user meets them: the clips of jobs finished in an earlier
// run are in "Klip final", the YouTube session is read at once and again when the window regains
// the focus after its verification was opened, and a setting changed just before the window
// closes is written.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, Refusal, type Answer } from "../fakeHost";
import { STORAGE_KEYS } from "../../common/storage";
import { defaultSettings } from "../../common/jobOptions";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetResultsRuntime } from "../../common/results/resultsRuntime";

const SESSION = { browser: "Chrome khusus Tarvoni", browser_available: true, connected: true, message: "Sesi YouTube aktif." };

function startHost(answers: Record<string, Answer> = {}) {
  return installFakeHost({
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
      get_youtube_session_status: SESSION,
      "plugin:app|version": "2.0.3",
      "plugin:deep-link|get_current": null,
      ...answers,
    },
  });
}

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};

const storedItem = (id: string, fields: Record<string, unknown>) => ({
  id,
  label: `Video ${id}`,
  source: "url",
  value: `https://www.youtube.com/watch?v=${id}`,
  resumeKey: `src-${id}`,
  progress: 0,
  options: defaultSettings(),
  origin: "dashboard",
  customized: false,
  attempt: 0,
  ...fields,
});

beforeEach(() => {
  window.localStorage.setItem(STORAGE_KEYS.tutorialCompleted, "true");
});

afterEach(() => {
  resetDashboardRuntime();
  resetResultsRuntime();
});

describe("the main window's start", () => {
  it("shows the clips of jobs the restored queue says are done", async () => {
    window.localStorage.setItem(
      STORAGE_KEYS.queue,
      JSON.stringify([
        storedItem("done", { status: "completed", metadataPath: "/out/r/metadata.json", outputDir: "/out/r" }),
        storedItem("moved", { status: "completed", metadataPath: "/gone/metadata.json", outputDir: "/gone" }),
      ]),
    );
    const loadOne = (args: Record<string, unknown>) =>
      args.metadataPath === "/out/r/metadata.json"
        ? {
            ok: true,
            value: {
              job_id: "job_9",
              title: "Rapat",
              metadata_path: "/out/r/metadata.json",
              output_dir: "/out/r",
              clips: [{ clip: 1, path: "/out/r/clip_01.mp4", start: 1, end: 6, duration: 5 }],
            },
          }
        : { ok: false, error: "Metadata clip tidak tersedia." };
    const host = startHost({
      load_clip_results_batch: (args) => (args.results as Record<string, unknown>[]).map(loadOne),
    });
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    // One call for every finished job.
    expect(host.callsOf("load_clip_results_batch")).toEqual([
      {
        results: [
          { metadataPath: "/out/r/metadata.json", renderOutputDir: "/out/r" },
          { metadataPath: "/gone/metadata.json", renderOutputDir: "/gone" },
        ],
      },
    ]);
    expect(host.callsOf("load_clip_results")).toEqual([]);
    expect(screen.queryByText("Belum ada hasil")).toBeNull();
    const tiles = document.querySelectorAll(".clip-tile");
    expect(tiles).toHaveLength(1);
    expect(within(tiles[0] as HTMLElement).getByText("01 - Rapat")).toBeTruthy();
    // A result that cannot be read any more is no error at start.
    expect(document.querySelector(".status-error, [data-status='error']")).toBeNull();
  });

  it("reads the YouTube session at once, and again when the window regains the focus after its verification", async () => {
    window.localStorage.setItem(
      STORAGE_KEYS.queue,
      JSON.stringify([
        storedItem("parked", {
          status: "needs_attention",
          attention: { reason: "youtube_session", message: "", firstDetectedAt: 1, deferredOnce: true, partialBytes: 0 },
        }),
      ]),
    );
    const host = startHost({
      begin_youtube_session_login: { ...SESSION, connected: false },
      probe_source_quality: { height: 1080, width: 1920 },
    });
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    expect(host.callsOf("get_youtube_session_status")).toHaveLength(1);

    // Without an opened verification a focus checks nothing.
    act(() => void window.dispatchEvent(new FocusEvent("focus")));
    await settle();
    expect(host.callsOf("get_youtube_session_status")).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "Buka Verifikasi YouTube" }));
    await settle();
    expect(host.callsOf("begin_youtube_session_login")).toHaveLength(1);
    expect(screen.getByText("Browser sesi dibuka. Login ke YouTube, lalu kembali ke Tarvoni.")).toBeTruthy();

    act(() => void window.dispatchEvent(new FocusEvent("focus")));
    await settle();
    expect(host.callsOf("get_youtube_session_status")).toHaveLength(2);
    expect(host.callsOf("probe_source_quality")).toEqual([
      { source: "https://www.youtube.com/watch?v=parked", sourceMode: "url", useYoutubeSession: true },
    ]);
    expect(screen.getByText("Sesi YouTube terverifikasi. Tekan Coba Semua untuk melanjutkan antrean.")).toBeTruthy();
    // Only the first focus after the verification checks again.
    act(() => void window.dispatchEvent(new FocusEvent("focus")));
    await settle();
    expect(host.callsOf("get_youtube_session_status")).toHaveLength(2);
  });

  it("shows a failed session read with its prefix", async () => {
    startHost({ get_youtube_session_status: new Refusal("Chrome tidak ditemukan."), get_identity_status: { authenticated: false } });
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    expect(screen.getByRole("alert").textContent).toContain("Status sesi YouTube gagal: Chrome tidak ditemukan.");
  });
});

describe("the main window's end", () => {
  it("writes a setting changed within its delay when the page goes away", async () => {
    startHost();
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    fireEvent.click(within(screen.getByRole("navigation")).getByText("Konfigurasi"));
    await settle();
    vi.useFakeTimers();
    try {
      const field = screen.getByText("Nama channel Anda").closest("label")!.querySelector("input") as HTMLInputElement;
      fireEvent.change(field, { target: { value: "Tutup Cepat" } });
      act(() => vi.advanceTimersByTime(100));
      expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.settings) ?? "{}").brand_name).not.toBe("Tutup Cepat");
      act(() => void window.dispatchEvent(new Event("beforeunload")));
      expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.settings) ?? "{}").brand_name).toBe("Tutup Cepat");
    } finally {
      vi.useRealTimers();
    }
  });
});

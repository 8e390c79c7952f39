// The dashboard in English: the page translator turns its Indonesian texts into English from the
// phrase table (whole texts, and the fixed parts of messages with a variable part), and switching
// back restores every Indonesian text exactly.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, Refusal, type Answer } from "../fakeHost";
import { LanguageProvider, type Language } from "../../common/language";
import { ModalLayerProvider } from "../../common/modal";
import { defaultSettings } from "../../common/jobOptions";
import { STORAGE_KEYS } from "../../common/storage";
import { TRANSLATED_ATTRIBUTES, usePageTranslation } from "../../common/translator";
import { ShellContext, type DashboardInput } from "../../common/shellContext";
import { stubShell } from "./shellStub";
import { recordedOutput } from "../recorded";
import { DashboardPage } from "../../dashboard/DashboardPage";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { plainDurationParts, remainingParts } from "../../common/queue/formats";
import { countParts } from "../../common/textParts";
import { processingDetailParts } from "../../app/shell/ProcessingIndicator";
import type { DisplayFigures } from "../../dashboard/dashboardView";

const idleFigures: DisplayFigures = {
  download: null,
  stage: "transcribing",
  progress: 0,
  idle: false,
  jobEstimate: null,
  queueEstimate: null,
  waiting: 0,
};

// Words that only stay on the page when a text was left untranslated.
const TELL_TALE = [
  "terdeteksi",
  "Menyiapkan",
  "dari",
  "siap",
  "percobaan",
  "Tambahkan",
  "Sumber",
  "antrean",
  "Lanjutkan",
  "Pengaturan",
  "Hapus",
  "Ulangi",
  "Kerapatan",
  "Konfigurasi",
  "Batalkan",
  "tersimpan",
  "Tautan",
  "Estimasi",
  "Buka",
  "Pilih",
  "pembicara",
  "dan",
  "untuk",
  "dengan",
  "ini",
];
const TELL_TALE_PATTERN = new RegExp(`(^|[^\\p{L}])(${TELL_TALE.join("|")})(?![\\p{L}])`, "iu");

function queueItem(id: string, fields: Record<string, unknown>) {
  return {
    id,
    label: `Video ${id}`,
    source: "url",
    value: `https://www.youtube.com/watch?v=${id}`,
    resumeKey: `src-${id}`,
    status: "waiting",
    progress: 0,
    options: defaultSettings(),
    origin: "dashboard",
    customized: false,
    attempt: 0,
    ...fields,
  };
}

const OUTDATED = recordedOutput<Record<string, { message: string }>>("prefetch_failures").ytdlp_outdated;

const STORED_QUEUE = [
  queueItem("a", {
    status: "completed",
    outputDir: "/out/a",
    metadataPath: "/out/a/metadata.json",
    sourcePath: "/cache/a.mp4",
    // The worker's warnings as it writes them (worker/clip_job/job_choice.cpp): figures inside.
    warnings: ["Hanya 1 dari 5 klip yang muat di video ini tanpa saling tumpang-tindih.", "1 momen ditemukan dari 2 yang diminta."],
  }),
  queueItem("b", { status: "failed", error: "Proses gagal.", outputDir: "/out/b" }),
  queueItem("c", { status: "waiting", options: { ...defaultSettings(), timing_mode: "custom" } }),
  queueItem("d", { status: "cancelled", customized: true }),
  queueItem("e", {
    status: "needs_attention",
    // Parked by the worker's real failure of an outdated yt-dlp (tests/worker/one_shot/one_shot_test.cpp).
    attention: {
      reason: "ytdlp_outdated",
      message: OUTDATED.message,
      firstDetectedAt: 1,
      deferredOnce: true,
      partialBytes: 5 * 1024 * 1024,
    },
  }),
];

/** Every text node and translated attribute of the page, in document order. */
function pageTexts(): string[] {
  const texts: string[] = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(`text: ${(node as Text).data}`);
  for (const element of document.body.querySelectorAll("*")) {
    for (const name of TRANSLATED_ATTRIBUTES) {
      const value = element.getAttribute(name);
      if (value) texts.push(`${name}: ${value}`);
    }
  }
  return texts;
}

// The texts that join a number to short words, as the page shows them.
function mixedTexts(): Record<string, string | null | undefined> {
  return {
    title: document.querySelector(".dashboard-queue-panel .dashboard-panel-title")?.textContent,
    summary: document.querySelector(".dashboard-queue-summary")?.textContent,
    estimate: document.querySelector(".dashboard-estimate-value")?.textContent,
    settings: document.querySelector(".dashboard-setting-row-summary")?.textContent,
  };
}

const INDONESIAN_MIXED = {
  title: "1/5 selesai",
  summary: "0 aktif · 1 menunggu · 1 perlu tindakan · 1 gagal",
  estimate: "~1 menit · 12.6 MB",
  settings: "Auto · 5 klip · Auto · 9:16",
};

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await act(async () => {});
}

const HOST_ANSWERS: Record<string, Answer> = {
  get_disk_free_bytes: 500 * 1024 ** 3,
  prefetch_source: null,
  probe_source_quality: null,
  get_cpu_load: { cpu: 0 },
  show_system_notification: null,
};

function PageTranslation({ language }: { language: Language }) {
  usePageTranslation(language);
  return null;
}

// The dashboard page with the page translator as the main window runs it, in the language the test
// sets; without a language the page shows the interface's own texts, untouched by the translator.
function TranslatedDashboard({ language }: { language: Language | null }) {
  const [input, setInput] = useState<DashboardInput>({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 });
  const shell = stubShell(input, setInput);
  return (
    <LanguageProvider language={language ?? "id"} setLanguage={() => {}}>
      {language && <PageTranslation language={language} />}
      <ModalLayerProvider>
        <ShellContext.Provider value={shell}>
          <DashboardPage />
        </ShellContext.Provider>
      </ModalLayerProvider>
    </LanguageProvider>
  );
}

beforeEach(() => {
  resetDashboardRuntime();
  window.localStorage.setItem(STORAGE_KEYS.externalContentAcknowledged, "true");
  window.localStorage.setItem(STORAGE_KEYS.queue, JSON.stringify(STORED_QUEUE));
});
afterEach(() => resetDashboardRuntime());

describe("dashboard in English", () => {
  it("shows the panels, settings rows, queue and cards in English and restores the Indonesian texts exactly", async () => {
    installFakeHost({ answers: HOST_ANSWERS });
    const view = render(<TranslatedDashboard language={null} />);
    await settle();
    const indonesian = pageTexts();
    expect(mixedTexts()).toEqual(INDONESIAN_MIXED);
    expect(screen.getByText("Tambahkan sumber")).toBeTruthy();
    view.rerender(<TranslatedDashboard language="id" />);
    await settle();
    expect(pageTexts()).toEqual(indonesian);

    view.rerender(<TranslatedDashboard language="en" />);
    await settle();
    const queue = screen.getByRole("region", { name: "Dashboard Queue" });
    for (const text of [
      // Resume banner and the source panel.
      "Resume Work",
      "Resume All",
      "New Video",
      "Add sources",
      "Change Configuration",
      "One URL per line. Several links are processed in order.",
      // Settings rows, the layout and density choices.
      "Output & Quality",
      "Output Layout & Zoom",
      "Video Duration",
      "Create a Highlight Video",
      "Two Speakers",
      "0.5 seconds — high detail",
      "8 seconds — fastest, coarse detection",
      // Estimate and preset.
      "Estimate",
      "Smart Layout runs automatically once the source is ready.",
      "Save this configuration",
    ]) {
      expect(screen.getAllByText(text).length, text).toBeGreaterThan(0);
    }
    for (const text of [
      "Downloads and renders run one at a time on separate lanes.",
      "Retry Failed",
      "Clear Finished",
      "1 video waiting for you to act",
      "yt-dlp needs an update",
      "Needs Action",
      "Cancelled",
      "CUSTOMISED",
      "ACTION NEEDED",
      "5.0 MB of data saved",
      "Open Results",
      "Render Again",
      "Try Again",
      "Processing failed.",
    ]) {
      expect(within(queue).getAllByText(text).length, text).toBeGreaterThan(0);
    }
    expect(within(queue).getByRole("button", { name: "Move up Video c" })).toBeTruthy();
    expect(within(queue).getByLabelText("Download progress Video c")).toBeTruthy();
    expect(screen.getByLabelText("Video URL").getAttribute("placeholder")).toBe("One URL per line\nhttps://www.youtube.com/watch?v=...");

    // Numbers beside short words: each word is a text of its own, so it is translated as a whole.
    expect(mixedTexts()).toEqual({
      title: "1/5 done",
      summary: "0 active · 1 waiting · 1 needs action · 1 failed",
      estimate: "~1 min · 12.6 MB",
      settings: "Auto · 5 clips · Auto · 9:16",
    });
    const leftovers = pageTexts().filter((text) => TELL_TALE_PATTERN.test(text));
    expect(leftovers).toEqual([]);

    view.rerender(<TranslatedDashboard language="id" />);
    await settle();
    expect(pageTexts()).toEqual(indonesian);
    expect(mixedTexts()).toEqual(INDONESIAN_MIXED);
  });

  it("translates dialogs, notices and host errors that appear while English is shown", async () => {
    const host = installFakeHost({
      answers: {
        ...HOST_ANSWERS,
        check_dependencies: {
          worker: true,
          ffmpeg: true,
          ffprobe: true,
          speech_model: true,
          writable_directories: true,
          development_mode: false,
        },
        get_output_directories: { download_dir: "/v/Downloads", render_dir: "/v" },
        get_gpu_tools: {
          gpu: { available: true, name: "RTX 4070" },
          all_ready: false,
          diagnostics: { gpu: { available: true, name: "RTX 4070" }, speech_backend: "cuda", disk_free_bytes: 5 * 1024 ** 3 },
        },
        start_job: "job_1",
        cleanup_cache: 0,
        shutdown_multistream: null,
        "plugin:app|version": "2.0.3",
        "plugin:deep-link|get_current": null,
        "plugin:opener|open_path": new Refusal("Lokasi tidak tersedia."),
        open_desktop_path: new Refusal("Lokasi tidak tersedia."),
        delete_job_artifacts: (args) =>
          args.outputDir === "/out/b"
            ? Promise.reject("Resume key tidak valid.")
            : { output_removed: true, source_removed: true, cache_removed: true, errors: [] },
      },
    });
    render(<AppRoot initialLanguage="en" editorId="" />);
    await settle();
    const queue = screen.getByRole("region", { name: "Dashboard Queue" });
    const card = (label: string) => within(queue.querySelector(`[data-item-id="${label}"]`) as HTMLElement);

    // The configuration of a waiting video.
    fireEvent.click(card("c").getByRole("button", { name: "Configuration" }));
    await settle();
    const dialog = within(screen.getByRole("dialog"));
    expect(dialog.getByText("VIDEO CONFIGURATION")).toBeTruthy();
    expect(dialog.getByText("Only this video changes. The settings can be edited until its render turn begins.")).toBeTruthy();
    expect(dialog.getByRole("button", { name: "Save for This Video" })).toBeTruthy();
    expect(dialog.getByText("Detect faces")).toBeTruthy();
    expect(dialog.getByRole("slider", { name: "Clip Duration: maximum" })).toBeTruthy();
    fireEvent.click(dialog.getByRole("button", { name: "Cancel" }));
    await settle();

    // A host message behind a fixed prefix, twice.
    fireEvent.click(card("b").getByRole("button", { name: "Folder" }));
    expect(await screen.findByText("The location could not be opened: The location is not available.")).toBeTruthy();
    fireEvent.click(card("b").getByRole("button", { name: "Delete ▾" }));
    await settle();
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete output permanently" }));
    await settle();
    expect(screen.getByRole("heading", { name: "Delete the render output?" })).toBeTruthy();
    expect(screen.getByText("Output folder: /out/b")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Yes, Delete Permanently" }));
    expect(await screen.findByText("Delete failed: Invalid resume key.")).toBeTruthy();

    // A notice with the video's name between two fixed parts.
    fireEvent.click(card("a").getByRole("button", { name: "Delete ▾" }));
    await settle();
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete output and source" }));
    await settle();
    expect(screen.getByRole("heading", { name: "Delete the output and the source?" })).toBeTruthy();
    expect(screen.getByText('The cache is deleted too -- "Render Again" on this video can no longer use a cache.')).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Yes, Delete Permanently" }));
    expect(
      await screen.findByText('The output and source of "Video a" were deleted permanently. Render Again can no longer use the cache.'),
    ).toBeTruthy();
    expect(host.callsOf("delete_job_artifacts")).toHaveLength(2);
    // The sidebar's work status, its counts beside short words.
    const work = within(screen.getByRole("group", { name: "Work status" }));
    expect(work.getByText("No active job · 1 waiting")).toBeTruthy();
    expect(work.getByText("0 active · 0 waiting")).toBeTruthy();
    expect(work.getByText("0 active · 0 renders waiting")).toBeTruthy();

    // A render of the waiting video: its notice, the process details and the sidebar speak English.
    expect(screen.getByText("GPU RTX 4070 detected")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Resume All" }));
    await waitFor(() => expect(host.callsOf("start_job")).toHaveLength(1));
    expect(
      screen
        .getAllByRole("status")
        .map((line) => line.textContent)
        .join(" "),
    ).toMatch(/Preparing video \d of 5/);
    fireEvent.click(within(queue).getByRole("button", { name: "Process details" }));
    await settle();
    const details = screen.getByRole("dialog");
    expect(within(details).getByText(/^› Queue \d\/5: Video \w$/)).toBeTruthy();
    const shown = pageTexts().filter((text) => TELL_TALE_PATTERN.test(text));
    expect(shown).toEqual([]);
  });
});

describe("numbers beside short words in English", () => {
  function Parts({ language, parts }: { language: Language; parts: string[] }) {
    usePageTranslation(language);
    return <p data-testid="parts">{parts}</p>;
  }

  it.each([
    ["seconds left", remainingParts(45), "~45 detik lagi", "~45 sec left"],
    ["minutes left", remainingParts(150), "~3 menit lagi", "~3 min left"],
    ["whole hours left", remainingParts(7200), "~2 jam lagi", "~2 hr left"],
    ["hours and minutes left", remainingParts(5400), "~1 jam 30 menit lagi", "~1 hr 30 min left"],
    ["this video's time", ["Sisa video ini", " ", ...plainDurationParts(180)], "Sisa video ini 3 menit", "Left for this video: 3 min"],
    [
      "the queue's time",
      ["ETA seluruh antrean", " ", ...plainDurationParts(5400)],
      "ETA seluruh antrean 1 jam 30 menit",
      "Whole queue ETA 1 hr 30 min",
    ],
    ["a stalled download", ["Belum ada pergerakan", " ", "20", "dtk"], "Belum ada pergerakan 20dtk", "No movement for 20s"],
    [
      "the processing indicator's stage",
      processingDetailParts(idleFigures, false),
      "Transkripsi · mesin tetap bekerja",
      "Transcription · the engine keeps working",
    ],
    ["one correction", countParts(1, "koreksi", "1 koreksi"), "1 koreksi", "1 correction"],
    ["several corrections", countParts(12, "koreksi", "1 koreksi"), "12 koreksi", "12 corrections"],
    ["pending corrections", [" · ", ...countParts(3, "tertunda")], " · 3 tertunda", " · 3 pending"],
    [
      "saving pending corrections again",
      ["Simpan ulang", " ", ...countParts(3, "tertunda")],
      "Simpan ulang 3 tertunda",
      "Retry saving 3 pending",
    ],
  ])("%s", async (_name, parts, indonesian, english) => {
    const view = render(<Parts language="id" parts={parts} />);
    await settle();
    expect(screen.getByTestId("parts").textContent).toBe(indonesian);
    view.rerender(<Parts language="en" parts={parts} />);
    await settle();
    expect(screen.getByTestId("parts").textContent).toBe(english);
    view.rerender(<Parts language="id" parts={parts} />);
    await settle();
    expect(screen.getByTestId("parts").textContent).toBe(indonesian);
  });
});

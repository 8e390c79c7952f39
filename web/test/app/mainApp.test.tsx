import { DECISION_EVENTS } from "../../common/editorLaunch";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { StrictMode } from "react";
import { AppRoot } from "../../app/AppRoot";
import { Refusal, installFakeHost, type FakeHost, type FakeHostOptions } from "../fakeHost";
import type { Language } from "../../common/language";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { PAGE_RESTARTED, PAGE_RESTARTED_MEMORY } from "../../app/shell/pageRestart";
import { MAIN_WINDOW_ANSWERS } from "./mainWindowAnswers";

const A = "https://www.youtube.com/watch?v=aaa";
const B = "https://youtu.be/bbb";
const link = (video: string, quality: string) => `zedodavivir://add?url=${encodeURIComponent(video)}&quality=${quality}`;

let host: FakeHost;

function startHost(options: FakeHostOptions = {}): FakeHost {
  host = installFakeHost({
    ...options,
    answers: {
      ...MAIN_WINDOW_ANSWERS,
      ...options.answers,
    },
  });
  return host;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await act(async () => {});
}

async function renderShell(language: Language = "id", strict = false) {
  const tree = <AppRoot initialLanguage={language} editorId="" />;
  const view = render(strict ? <StrictMode>{tree}</StrictMode> : tree);
  await settle();
  return view;
}

const nav = () => within(screen.getByRole("navigation"));
const heading = () => screen.getByRole("heading", { level: 1 }).textContent;

beforeEach(() => {
  vi.spyOn(window, "scrollTo").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  resetDashboardRuntime();
});

describe("sidebar and pages", () => {
  it("walks every page in sidebar order, each saying plainly what is not available", async () => {
    startHost();
    await renderShell();
    const labels = nav()
      .getAllByRole("button")
      .map((button) => button.textContent);
    expect(labels).toEqual([
      "Dashboard",
      "Multi-Stream",
      "Hasil Multi-Stream",
      "Upload",
      "Tutorial & Safety",
      "Riwayat",
      "Konfigurasi",
      "Akun",
      "What's New",
    ]);
    for (const label of labels) {
      fireEvent.click(nav().getByText(label!));
      expect(heading()).toBe(label);
      expect(nav().getByText(label!).closest("button")!.getAttribute("aria-current")).toBe("page");
    }
    fireEvent.click(nav().getByText("Riwayat"));
    expect(screen.getByText("Belum ada riwayat")).toBeTruthy();
    expect(screen.getByText("Job dan output yang pernah dibuat.")).toBeTruthy();
  });

  it("Configuration opens on all categories, then toggles its submenu; a category filters the page", async () => {
    startHost();
    await renderShell();
    const configuration = () => nav().getByRole("button", { name: "Konfigurasi" });
    fireEvent.click(configuration());
    expect(heading()).toBe("Konfigurasi");
    expect(screen.queryByRole("group", { name: "Kategori konfigurasi" })).toBeNull();
    expect(screen.getByText("Bahasa Antarmuka")).toBeTruthy();
    expect(screen.getByText("Dataset Koreksi")).toBeTruthy();

    fireEvent.click(configuration());
    const submenu = screen.getByRole("group", { name: "Kategori konfigurasi" });
    expect(
      within(submenu)
        .getAllByRole("button")
        .map((b) => b.textContent?.slice(0, 2)),
    ).toEqual(["00", "01", "02", "03", "04", "05", "06", "07"]);
    fireEvent.click(within(submenu).getByText("Koreksi AI"));
    expect(screen.queryByRole("group", { name: "Kategori konfigurasi" })).toBeNull();
    expect(screen.queryByText("Bahasa Antarmuka")).toBeNull();
    expect(screen.getByText("Dataset Koreksi")).toBeTruthy();

    fireEvent.click(configuration());
    expect(screen.getByRole("group", { name: "Kategori konfigurasi" })).toBeTruthy();
    fireEvent.click(configuration());
    expect(screen.queryByRole("group", { name: "Kategori konfigurasi" })).toBeNull();

    // Leaving the page resets the tab.
    fireEvent.click(nav().getByText("Akun"));
    fireEvent.click(configuration());
    expect(screen.getByText("Bahasa Antarmuka")).toBeTruthy();
  });

  it("closes the rail after a click opens a page, until the pointer has left it", async () => {
    startHost();
    await renderShell();
    const rail = screen.getByRole("complementary");
    const resting = () => rail.classList.contains("app-sidebar-resting");
    fireEvent.click(nav().getByRole("button", { name: "Riwayat" }), { detail: 1 });
    expect(heading()).toBe("Riwayat");
    expect(resting()).toBe(true);
    fireEvent.mouseLeave(rail);
    expect(resting()).toBe(false);
    // A key press keeps it open for the keyboard; "Konfigurasi" on its own page opens its submenu there.
    fireEvent.click(nav().getByRole("button", { name: "Konfigurasi" }), { detail: 0 });
    expect(resting()).toBe(false);
    fireEvent.click(nav().getByRole("button", { name: "Konfigurasi" }), { detail: 1 });
    expect(resting()).toBe(false);
  });

  it("remembers each page's scroll offset", async () => {
    startHost();
    await renderShell();
    const scrollTo = vi.mocked(window.scrollTo);
    const scrolledTo = () => scrollTo.mock.calls.at(-1);
    Object.defineProperty(window, "scrollY", { configurable: true, value: 1200 });
    fireEvent.click(nav().getByText("Riwayat"));
    expect(scrolledTo()).toEqual([0, 0]);
    Object.defineProperty(window, "scrollY", { configurable: true, value: 300 });
    fireEvent.click(nav().getByText("Dashboard"));
    expect(scrolledTo()).toEqual([0, 1200]);
    fireEvent.click(nav().getByText("Riwayat"));
    expect(scrolledTo()).toEqual([0, 300]);
    Object.defineProperty(window, "scrollY", { configurable: true, value: 0 });
  });

  it("shows the system block from the start-up answers", async () => {
    startHost({
      answers: {
        get_gpu_tools: {
          gpu: { available: true, name: "RTX 4070" },
          all_ready: false,
          diagnostics: { gpu: { available: true, name: "RTX 4070" }, speech_backend: "cuda", disk_free_bytes: 5 * 1024 ** 3 },
        },
      },
    });
    await renderShell();
    expect(screen.getByText("Engine siap")).toBeTruthy();
    expect(screen.getAllByText("RTX 4070").length).toBeGreaterThan(0);
    expect(screen.getByText("GPU NVIDIA (CUDA) · 5.00 GB kosong")).toBeTruthy();
    // The GPU card on the dashboard, until dismissed for good.
    expect(screen.getByText("GPU RTX 4070 terdeteksi")).toBeTruthy();
    fireEvent.click(screen.getByText("Nanti"));
    expect(screen.queryByText("GPU RTX 4070 terdeteksi")).toBeNull();
    expect(window.localStorage.getItem("zedodavivir.gpu-onboarding-dismissed")).toBe("true");
  });
});

describe("start-up", () => {
  it("runs the checks once and listens once even when the start-up pass repeats", async () => {
    startHost();
    await renderShell("id", true);
    expect(host.callsOf("check_dependencies")).toHaveLength(1);
    expect(host.callsOf("get_gpu_tools")).toHaveLength(1);
    expect(host.callsOf("plugin:app|version")).toHaveLength(1);
    const events = host.listenedEvents().sort();
    expect(events).toEqual(
      [
        "deep-link://new-url",
        "drag-drop://drop",
        // The Edit Workspace windows' decisions, heard for the main window's whole life.
        ...Object.keys(DECISION_EVENTS),
        "gpu-tool-progress",
        "identity-event",
        "multistream-event",
        "multistream-hook-queue",
        "multistream-merge-progress",
        // The host's word that it loaded the page again after its process ended.
        "page-process-restarted",
        "update-download-progress",
        "worker-event",
        // Publishing progress, heard for the window's life so uploads go on behind other pages.
        "youtube-upload-progress",
        "tiktok-upload-progress",
        "social-upload-progress",
        "tiktok-publish-session",
      ].sort(),
    );
    expect(host.callsOf("cleanup_cache").at(-1)).toEqual({ retentionDays: 7 });
    expect(window.localStorage.getItem("zedodavivir.retention")).toBe("7");
  });

  it("says on the error line, in the interface language, that the host loaded the page again", async () => {
    for (const [language, crashed, memory] of [
      ["id", PAGE_RESTARTED, PAGE_RESTARTED_MEMORY],
      [
        "en",
        "Tarvoni's view stopped unexpectedly and was reloaded. Your queue and settings are kept.",
        "Tarvoni's view ran out of memory and was reloaded. Your queue and settings are kept.",
      ],
    ] as const) {
      startHost();
      const view = await renderShell(language);
      const errorLine = () => view.container.querySelector(".status-lines .alert-error")?.textContent ?? "";
      expect(errorLine()).not.toContain("Tarvoni");
      act(() => host.emit("page-process-restarted", { reason: "crashed" }));
      await waitFor(() => expect(errorLine()).toContain(crashed));
      act(() => host.emit("page-process-restarted", { reason: "memory" }));
      await waitFor(() => expect(errorLine()).toContain(memory));
      view.unmount();
      host.uninstall();
      resetDashboardRuntime();
    }
  });

  it("prepares the multi-stream results folder and shuts the manager down when the page goes", async () => {
    window.localStorage.setItem("zedodavivir.render-output-dir", JSON.stringify("/out"));
    startHost({ answers: { prepare_multistream_results: "/out", shutdown_multistream: null } });
    const view = await renderShell();
    fireEvent.click(nav().getByText("Hasil Multi-Stream"));
    await settle();
    view.unmount();
    expect(host.callsOf("prepare_multistream_results")).toEqual([{ renderOutputDir: "/out" }]);
    expect(host.commandNames()).toContain("shutdown_multistream");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("reports a failed dependency check and shows the engine as troubled", async () => {
    startHost({ answers: { check_dependencies: new Refusal("boom") } });
    await renderShell();
    expect(screen.getByRole("alert").textContent).toContain("Unable to check internal dependencies.");
    expect(screen.getByText("Engine bermasalah")).toBeTruthy();
    fireEvent.click(within(screen.getByRole("alert")).getByText("Tutup"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("prepares the multi-stream results folder whenever that page is shown", async () => {
    window.localStorage.setItem("zedodavivir.render-output-dir", JSON.stringify("/out"));
    startHost({ answers: { prepare_multistream_results: new Refusal("Folder tidak bisa ditulis.") } });
    await renderShell();
    fireEvent.click(nav().getByText("Hasil Multi-Stream"));
    await settle();
    expect(host.callsOf("prepare_multistream_results")).toEqual([{ renderOutputDir: "/out" }]);
    expect(screen.getByRole("alert").textContent).toContain("Folder hasil Multi-Stream tidak dapat disiapkan: Folder tidak bisa ditulis.");
  });

  it("writes the loaded settings back 250 ms after the window opens", async () => {
    vi.useFakeTimers();
    window.localStorage.setItem("zedodavivir.settings", JSON.stringify({ clip_count: 50 }));
    startHost();
    await renderShell();
    expect(JSON.parse(window.localStorage.getItem("zedodavivir.settings")!).clip_count).toBe(50);
    await act(async () => void vi.advanceTimersByTime(250));
    expect(JSON.parse(window.localStorage.getItem("zedodavivir.settings")!).clip_count).toBe(20);
  });
});

describe("status lines", () => {
  it("clears a notice 6 s after it was last set", async () => {
    vi.useFakeTimers();
    startHost();
    await renderShell();
    act(() => host.emit("drag-drop://drop", { paths: ["/v/a.mp4"] }));
    expect(screen.getByRole("status").textContent).toContain("a.mp4 siap diproses. Tekan Generate.");
    await act(async () => void vi.advanceTimersByTime(5000));
    act(() => host.emit("drag-drop://drop", { paths: ["/v/b.mov"] }));
    await act(async () => void vi.advanceTimersByTime(5999));
    expect(screen.getByRole("status").textContent).toContain("b.mov siap diproses.");
    await act(async () => void vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("keeps a notice while the pointer rests on it, then clears it 6 s after the pointer left", async () => {
    vi.useFakeTimers();
    startHost();
    await renderShell();
    act(() => host.emit("drag-drop://drop", { paths: ["/v/a.mp4"] }));
    fireEvent.pointerEnter(screen.getByRole("status"));
    await act(async () => void vi.advanceTimersByTime(30_000));
    expect(screen.getByRole("status").textContent).toContain("a.mp4 siap diproses.");
    fireEvent.pointerLeave(screen.getByRole("status"));
    await act(async () => void vi.advanceTimersByTime(5999));
    expect(screen.getByRole("status")).toBeTruthy();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("closes a notice with its own button", async () => {
    startHost();
    await renderShell();
    act(() => host.emit("drag-drop://drop", ["/v/a.mp4"]));
    fireEvent.click(screen.getByRole("button", { name: "Tutup pemberitahuan" }));
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("sources from outside", () => {
  it("applies the start-up links and later batches as the dashboard's addresses", async () => {
    vi.useFakeTimers();
    startHost({ answers: { "plugin:deep-link|get_current": [link(A, "4k"), "zedodavivir://add?url=x", link(B, "720p")] } });
    await renderShell();
    const addressBox = () => screen.getByLabelText<HTMLTextAreaElement>("URL video");
    expect(addressBox().value).toBe(`${A}\n${B}`);
    expect(screen.getByRole("status").textContent).toContain(
      "2 video dari ekstensi masuk daftar dengan target 720p. Periksa lalu klik Generate.",
    );
    await act(async () => void vi.advanceTimersByTime(250));
    expect(JSON.parse(window.localStorage.getItem("zedodavivir.settings")!).render_quality).toBe("720p");
    expect(window.localStorage.getItem("zedodavivir.browser-extension-connected")).toBe("true");

    // A batch with an address already listed adds nothing but still sets the quality.
    fireEvent.click(nav().getByText("Upload"));
    act(() => host.emit("deep-link://new-url", [link(A, "2k")]));
    expect(heading()).toBe("Dashboard");
    expect(addressBox().value).toBe(`${A}\n${B}`);
    expect(screen.getByRole("status").textContent).toContain("Video itu sudah ada di daftar.");
    await act(async () => void vi.advanceTimersByTime(250));
    expect(JSON.parse(window.localStorage.getItem("zedodavivir.settings")!).render_quality).toBe("2k");

    // A batch without valid links changes nothing.
    fireEvent.click(nav().getByText("Upload"));
    act(() => host.emit("deep-link://new-url", ["zedodavivir://add?url=https%3A%2F%2Fvimeo.com%2F1&quality=4k"]));
    expect(heading()).toBe("Upload");
  });

  it("opens the dashboard on the source tab chosen last after another page", async () => {
    startHost();
    await renderShell();
    fireEvent.click(screen.getByRole("button", { name: "File Lokal" }));
    fireEvent.click(nav().getByText("Riwayat"));
    fireEvent.click(nav().getByText("Dashboard"));
    await settle();
    expect(screen.getByRole("button", { name: "File Lokal" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Tautan" }).getAttribute("aria-pressed")).toBe("false");
  });

  it("takes a dropped video as the local file and refuses a drop without one", async () => {
    startHost();
    await renderShell();
    fireEvent.click(nav().getByText("Riwayat"));
    act(() => host.emit("drag-drop://drop", { paths: ["C:\\a.txt", "C:\\clips\\b.MKV"] }));
    expect(heading()).toBe("Dashboard");
    expect(screen.getByText("C:\\clips\\b.MKV")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toContain("b.MKV siap diproses. Tekan Generate.");

    act(() => host.emit("drag-drop://drop", { paths: ["C:\\a.txt"] }));
    expect(screen.getByRole("alert").textContent).toContain(
      "Berkas itu bukan video yang didukung. Format yang bisa dipakai: mp4, mov, mkv, webm, avi, m4v.",
    );
    expect(screen.getByText("C:\\clips\\b.MKV")).toBeTruthy();
  });
});

describe("language", () => {
  it("switches every shown text to English and back without a reload", async () => {
    startHost();
    await renderShell();
    fireEvent.click(nav().getByText("Konfigurasi"));
    fireEvent.change(screen.getByLabelText("Bahasa"), { target: { value: "en" } });
    await settle();
    expect(document.documentElement.lang).toBe("en");
    expect(heading()).toBe("Configuration");
    expect(nav().getByText("History")).toBeTruthy();
    expect(screen.getByText("Interface Language")).toBeTruthy();
    expect(screen.getByText("Corrections Dataset")).toBeTruthy();
    expect(screen.getByText("Export Dataset")).toBeTruthy();
    expect(screen.getByRole("group", { name: "Work status" })).toBeTruthy();

    fireEvent.change(screen.getByLabelText("Language"), { target: { value: "id" } });
    await settle();
    expect(document.documentElement.lang).toBe("id");
    expect(heading()).toBe("Konfigurasi");
    expect(screen.getByText("Ekspor Dataset")).toBeTruthy();
    expect(screen.getByRole("group", { name: "Status pekerjaan" })).toBeTruthy();
  });
});

describe("corrections dataset card", () => {
  it("exports the dataset through the save dialog and deletes it after a confirmation", async () => {
    window.localStorage.setItem("zedodavivir.corrections", JSON.stringify([{ id: "corr-1" }, { id: "corr-2" }]));
    startHost({
      answers: {
        "plugin:dialog|save": "/home/u/tarvoni-corrections.json",
        write_configuration_file: null,
      },
    });
    await renderShell();
    fireEvent.click(nav().getByText("Konfigurasi"));
    expect(screen.getByText("2 koreksi")).toBeTruthy();

    fireEvent.click(screen.getByText("Ekspor Dataset"));
    await settle();
    expect(host.callsOf("plugin:dialog|save")[0]).toEqual({
      options: { defaultPath: "tarvoni-corrections.json", filters: [{ name: "Tarvoni JSON", extensions: ["json"] }] },
    });
    const written = host.callsOf("write_configuration_file")[0];
    expect(written.path).toBe("/home/u/tarvoni-corrections.json");
    expect((written.value as { entries: unknown[] }).entries).toEqual([{ id: "corr-1" }, { id: "corr-2" }]);
    expect(screen.getByRole("status").textContent).toContain("Dataset koreksi diekspor: /home/u/tarvoni-corrections.json");

    host.answer("write_configuration_file", new Refusal("Konfigurasi terlalu besar."));
    fireEvent.click(screen.getByText("Ekspor Dataset"));
    await settle();
    expect(screen.getByRole("alert").textContent).toContain("Ekspor dataset koreksi gagal: Konfigurasi terlalu besar.");

    fireEvent.click(screen.getByText("Hapus Dataset"));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Hapus dataset koreksi?")).toBeTruthy();
    fireEvent.click(within(dialog).getByText("Batal"));
    expect(window.localStorage.getItem("zedodavivir.corrections")).not.toBeNull();
    fireEvent.click(screen.getByText("Hapus Dataset"));
    fireEvent.click(within(screen.getByRole("dialog")).getByText("Ya, Hapus Dataset"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(window.localStorage.getItem("zedodavivir.corrections")).toBeNull();
    expect(screen.getByText("0 koreksi")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toContain("Dataset koreksi lokal dihapus.");
  });

  it("stores the consent switch at once", async () => {
    startHost();
    await renderShell();
    fireEvent.click(nav().getByText("Konfigurasi"));
    fireEvent.click(screen.getByLabelText(/Izinkan koreksi baru ditandai siap dibagikan/));
    expect(window.localStorage.getItem("zedodavivir.corrections.shared-consent")).toBe("true");
  });
});

describe("dashboard in the shell", () => {
  const QUEUE_ANSWERS = {
    get_disk_free_bytes: 500 * 1024 ** 3,
    prefetch_source: null,
    probe_source_quality: null,
    show_system_notification: null,
    get_cpu_load: { cpu: 10 },
  };
  const work = () => within(screen.getByRole("group", { name: "Status pekerjaan" }));
  const header = () => document.querySelector(".page-header") as HTMLElement;

  it("runs deep-linked sources and follows worker events while another page is shown", async () => {
    window.localStorage.setItem("zedodavivir.external-content-acknowledged", "true");
    let job = 0;
    startHost({
      answers: { ...QUEUE_ANSWERS, "plugin:deep-link|get_current": [link(A, "1080p"), link(B, "1080p")], start_job: () => `job_${++job}` },
    });
    await renderShell();
    expect(work().getByRole("button", { name: "Antrean: Tidak ada job aktif · 0 menunggu" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    await waitFor(() => expect(host.callsOf("start_job")).toHaveLength(1));
    expect(host.callsOf("start_job")[0].url).toBe(A);
    expect(work().getByRole("button", { name: "Antrean: 1 aktif · 1 menunggu" }).textContent).toContain("2");

    // Away from the dashboard the queue still hears the worker; the sidebar and header follow.
    fireEvent.click(nav().getByText("Riwayat"));
    act(() => host.emit("worker-event", { type: "job_progress", job_id: "job_1", stage: "transcribing", progress: 41.6 }));
    // Transcribing at 41.6 % lies after the stages before it: 27 % + 20 % × 0.416 of the whole job.
    expect(within(header()).getByText("35%")).toBeTruthy();
    expect(within(header()).getByText("Transkripsi · mesin tetap bekerja")).toBeTruthy();

    act(() => host.emit("worker-event", { type: "job_completed", job_id: "job_1", output_dir: "/out/1", metadata_path: "/out/1/m.json" }));
    await waitFor(() => expect(host.callsOf("start_job")).toHaveLength(2));
    await waitFor(() => expect(work().getByRole("button", { name: "Antrean: 1 aktif · 0 menunggu" })).toBeTruthy());
    act(() => host.emit("worker-event", { type: "job_completed", job_id: "job_2", output_dir: "/out/2", metadata_path: "/out/2/m.json" }));
    await waitFor(() => expect(work().getByRole("button", { name: "Antrean: Tidak ada job aktif · 0 menunggu" })).toBeTruthy());
    expect(header().querySelector(".processing-indicator")).toBeNull();

    fireEvent.click(nav().getByText("Dashboard"));
    expect(within(screen.getByRole("region", { name: "Antrean Dashboard" })).getByText("2/2 selesai")).toBeTruthy();
  });

  it("asks the face-identity question over whichever page is shown", async () => {
    startHost({ answers: { ...QUEUE_ANSWERS, submit_analysis_decision: null } });
    await renderShell();
    fireEvent.click(nav().getByText("Riwayat"));
    act(() =>
      host.emit("worker-event", {
        type: "analysis_decision_required",
        job_id: "job_1",
        decision_id: "d1",
        from_mode: "full",
        fallback: "off",
      }),
    );
    const dialog = await screen.findByRole("dialog");
    expect(heading()).toBe("Riwayat");
    fireEvent.click(within(dialog).getAllByRole("button")[0]);
    await waitFor(() => expect(host.callsOf("submit_analysis_decision")).toHaveLength(1));
    expect(host.callsOf("submit_analysis_decision")[0]).toMatchObject({ jobId: "job_1", decisionId: "d1" });
  });

  it("counts stored waiting items, multi-stream renders apart, and leads to the queue panel", async () => {
    vi.useFakeTimers();
    const item = (id: string, origin: string, status: string) => ({
      id,
      label: id,
      source: "local",
      value: `/v/${id}.mp4`,
      resumeKey: id,
      status,
      progress: 0,
      options: {},
      origin,
    });
    window.localStorage.setItem(
      "zedodavivir.queue",
      JSON.stringify([item("a", "dashboard", "waiting"), item("b", "dashboard", "completed"), item("c", "multistream", "running")]),
    );
    startHost({ answers: QUEUE_ANSWERS });
    await renderShell();
    expect(work().getByRole("button", { name: "Antrean: Tidak ada job aktif · 2 menunggu" })).toBeTruthy();
    expect(work().getByRole("button", { name: "Multi-Stream: 0 aktif · 1 render menunggu" })).toBeTruthy();

    const scrolled = vi.fn();
    fireEvent.click(nav().getByText("Riwayat"));
    fireEvent.click(work().getByRole("button", { name: /^Antrean:/ }));
    expect(heading()).toBe("Dashboard");
    (document.querySelector(".dashboard-queue-panel") as HTMLElement).scrollIntoView = scrolled;
    await act(async () => void vi.advanceTimersByTime(80));
    expect(scrolled).toHaveBeenCalledWith({ behavior: "smooth", block: "center" });
  });
});

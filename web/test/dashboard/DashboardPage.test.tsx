import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { installFakeHost } from "../fakeHost";
import { LanguageProvider } from "../../common/language";
import { ModalLayerProvider } from "../../common/modal";
import { defaultSettings } from "../../common/jobOptions";
import { STORAGE_KEYS } from "../../common/storage";
import { ShellContext, type DashboardInput } from "../../common/shellContext";
import { stubShell } from "./shellStub";
import { DashboardPage } from "../../dashboard/DashboardPage";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import type { ConfirmRequest } from "../../common/ConfirmDialog";
import { NOT_VIDEO_FILE, PREFETCH_FAILED } from "../common/recordedFailures";

function Harness({ addresses, onConfirm }: { addresses: string; onConfirm: (r: ConfirmRequest) => void }) {
  const [input, setInput] = useState<DashboardInput>({ sourceKind: "url", addresses, localFile: "", probeGeneration: 0 });
  const [settings] = useState(defaultSettings);
  const shell = stubShell(input, setInput, { askConfirmation: onConfirm, settings });
  return (
    <LanguageProvider language="id" setLanguage={() => {}}>
      <ModalLayerProvider>
        <ShellContext.Provider value={shell}>
          <DashboardPage />
        </ShellContext.Provider>
      </ModalLayerProvider>
    </LanguageProvider>
  );
}

/** The dashboard over the stored queue, with no source typed. */
function StoredQueuePage({ language = "id" }: { language?: "id" | "en" }) {
  return (
    <LanguageProvider language={language} setLanguage={() => {}}>
      <ModalLayerProvider>
        <ShellContext.Provider value={stubShell({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 }, () => {})}>
          <DashboardPage />
        </ShellContext.Provider>
      </ModalLayerProvider>
    </LanguageProvider>
  );
}

beforeEach(() => {
  resetDashboardRuntime();
  window.localStorage.setItem(STORAGE_KEYS.externalContentAcknowledged, "true");
});
afterEach(() => resetDashboardRuntime());

describe("dashboard page", () => {
  it("queues two sources, shows replayed progress, cancels one and runs the other", async () => {
    let job = 0;
    const host = installFakeHost({
      answers: {
        get_disk_free_bytes: 500 * 1024 ** 3,
        prefetch_source: null,
        probe_source_quality: null,
        show_system_notification: null,
        get_cpu_load: { cpu: 12 },
        start_job: () => `job_${++job}`,
      },
    });
    host.answer("cancel_job", (args) => {
      setTimeout(() => host.emit("worker-event", { type: "job_cancelled", job_id: args.jobId, stage: "cancelled" }), 0);
      return null;
    });
    render(<Harness addresses={"https://www.youtube.com/watch?v=one\nhttps://www.youtube.com/watch?v=two"} onConfirm={() => {}} />);
    expect(screen.getByText("2 tautan siap diproses")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));

    const panel = await screen.findByRole("region", { name: "Antrean Dashboard" });
    await waitFor(() => expect(host.callsOf("start_job")).toHaveLength(1));
    expect(within(panel).getByText("0/2 selesai")).toBeTruthy();

    act(() => {
      host.emit("worker-event", { type: "job_progress", job_id: "job_1", stage: "transcribing", progress: 42, message: "Transkripsi" });
      host.emit("worker-event", {
        type: "source_ready",
        job_id: "job_1",
        source_path: "/cache/one.mp4",
        title: "Video Satu",
        source_height: 1080,
        source_width: 1920,
      });
    });
    await waitFor(() => expect(within(panel).getByLabelText("Progress render Video Satu")).toBeTruthy());
    expect(within(panel).getAllByText("Transkripsi").length).toBeGreaterThan(0);
    expect(within(panel).getByText("1080p")).toBeTruthy();

    fireEvent.click(within(panel).getByRole("button", { name: "Hentikan Job Aktif" }));
    await waitFor(() => expect(host.callsOf("cancel_job")).toEqual([{ jobId: "job_1" }]));
    await waitFor(() => expect(host.callsOf("start_job")).toHaveLength(2));
    act(() =>
      host.emit("worker-event", {
        type: "job_completed",
        job_id: "job_2",
        output_dir: "/out/two",
        metadata_path: "/out/two/metadata.json",
      }),
    );
    await waitFor(() => expect(within(panel).getByText("1/2 selesai")).toBeTruthy());
    expect(within(panel).getByText("Dibatalkan")).toBeTruthy();
    expect(within(panel).getByRole("button", { name: "Buka Hasil" })).toBeTruthy();
  });

  it("says on the queue why a download is held while the disk runs low", async () => {
    const host = installFakeHost({
      answers: { get_disk_free_bytes: 12 * 1024 ** 3, prefetch_source: null, probe_source_quality: null, get_cpu_load: null },
    });
    render(<Harness addresses="https://a.test/v" onConfirm={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    const panel = await screen.findByRole("region", { name: "Antrean Dashboard" });
    const line = await within(panel).findByText(/^Ruang disk hampir habis \(.+ tersisa\); download berikutnya ditahan\.$/);
    expect(line.getAttribute("role")).toBe("status");
    expect(host.callsOf("prefetch_source")).toHaveLength(0);
  });

  it("asks before stopping everything", async () => {
    const host = installFakeHost({
      answers: {
        get_disk_free_bytes: 500 * 1024 ** 3,
        prefetch_source: null,
        probe_source_quality: null,
        get_cpu_load: null,
        start_job: "job_1",
        cancel_job: null,
        cancel_prefetch: null,
      },
    });
    const asked: ConfirmRequest[] = [];
    render(<Harness addresses="https://a.test/v" onConfirm={(r) => asked.push(r)} />);
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    await waitFor(() => expect(host.callsOf("start_job")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Batalkan Semua" }));
    expect(asked[0]).toMatchObject({ title: "Batalkan semua job?", confirmLabel: "Ya, Batalkan Semua" });
    act(() => asked[0].onConfirm());
    await waitFor(() => expect(host.callsOf("cancel_job")).toEqual([{ jobId: "job_1" }]));
  });
});

describe("finished and parked cards", () => {
  const stored = (id: string, status: string, extra: Record<string, unknown> = {}) => ({
    id,
    label: id,
    source: "url",
    value: `https://www.youtube.com/watch?v=${id}`,
    resumeKey: `src-${id}`,
    status,
    progress: 0,
    options: {},
    origin: "dashboard",
    ...extra,
  });

  it("shows a finished card full, and no control for a verification it cannot open", async () => {
    window.localStorage.setItem(
      STORAGE_KEYS.queue,
      JSON.stringify([
        stored("done", "completed", { outputDir: "/out/done", metadataPath: "/out/done/metadata.json" }),
        stored("parked", "needs_attention", {
          attention: { reason: "youtube_session", message: "", firstDetectedAt: 1, deferredOnce: true, partialBytes: 0 },
        }),
        stored("file", "waiting", { source: "local", value: "/home/u/Videos/rapat.mp4" }),
      ]),
    );
    const notices: string[] = [];
    installFakeHost({ answers: { probe_source_quality: { height: 720 } } });
    const shell = stubShell({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 }, () => {}, {
      showNotice: (text: string) => notices.push(text),
    });
    render(
      <LanguageProvider language="id" setLanguage={() => {}}>
        <ModalLayerProvider>
          <ShellContext.Provider value={shell}>
            <DashboardPage />
          </ShellContext.Provider>
        </ModalLayerProvider>
      </LanguageProvider>,
    );
    const panel = await screen.findByRole("region", { name: "Antrean Dashboard" });
    const card = (id: string) => within(panel.querySelector(`[data-item-id="${id}"]`) as HTMLElement);

    expect(card("done").getByText("Selesai 100%")).toBeTruthy();
    expect((card("done").getByLabelText("Progress download done") as HTMLProgressElement).value).toBe(100);
    // A local file that waits has done nothing yet: no full bar before its render starts.
    expect(card("file").getByText("Menunggu 0%")).toBeTruthy();
    expect((card("file").getByLabelText("Progress download file") as HTMLProgressElement).value).toBe(0);

    // The host has the folder and delete commands now: their controls are offered.
    for (const name of ["Buka Hasil", "Folder"]) {
      const button = card("done").getByRole("button", { name });
      expect(button).toHaveProperty("disabled", false);
      expect(button.getAttribute("title")).not.toBe("Belum tersedia di versi ini.");
    }
    fireEvent.click(card("done").getByRole("button", { name: "Hapus ▾" }));
    for (const name of ["Hapus hasil permanen", "Hapus hasil dan sumber"]) {
      expect(screen.getByRole("menuitem", { name })).toHaveProperty("disabled", false);
    }
    expect(screen.getByRole("menuitem", { name: "Hapus dari aplikasi saja" })).toHaveProperty("disabled", false);

    // The verification cannot be opened from this build: no button sends the user there.
    expect(within(panel).queryByRole("button", { name: "Buka Verifikasi" })).toBeNull();
    expect(card("parked").queryByRole("button", { name: "Buka Verifikasi YouTube" })).toBeNull();
    fireEvent.click(within(panel).getByRole("button", { name: "Coba Semua" }));
    await waitFor(() => expect(notices).toContain("Sesi YouTube belum terverifikasi. Verifikasi YouTube belum tersedia di versi ini."));
  });

  it("says on a finished card what the worker warned of, and that every clip scored 0", async () => {
    const silent = "Video tidak bersuara; klip disebar merata di sepanjang video.";
    window.localStorage.setItem(
      STORAGE_KEYS.queue,
      JSON.stringify([
        stored("silent", "completed", { outputDir: "/out/s", warnings: [silent], clipsReady: 5, clipsScored: 0 }),
        stored("fine", "completed", { outputDir: "/out/f", clipsReady: 5, clipsScored: 5 }),
      ]),
    );
    installFakeHost({ answers: {} });
    render(<StoredQueuePage />);
    const panel = await screen.findByRole("region", { name: "Antrean Dashboard" });
    const card = (id: string) => within(panel.querySelector(`[data-item-id="${id}"]`) as HTMLElement);
    const notes = card("silent").getByRole("list", { name: "Peringatan job" });
    expect(
      within(notes)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual(["Semua klip bernilai 0: video ini tidak punya momen yang menonjol.", silent]);
    expect(card("fine").queryByRole("list", { name: "Peringatan job" })).toBeNull();
  });

  it("shows a failed card in its failed state, in plain words, with a retry only where it can help", async () => {
    window.localStorage.setItem(
      STORAGE_KEYS.queue,
      JSON.stringify([
        // With the codes the queue keeps beside the texts (the worker's, the download's).
        stored("file", "failed", {
          source: "local",
          value: "/home/u/notvideo.mp4",
          progress: 22,
          error: NOT_VIDEO_FILE,
          errorCode: "not_video_file",
        }),
        stored("page", "failed", { error: PREFETCH_FAILED.notVideoPage.message, errorCode: "not_video_page" }),
        stored("offline", "failed", { error: PREFETCH_FAILED.offline.message, errorCode: "failed" }),
      ]),
    );
    installFakeHost({ answers: {} });
    render(<StoredQueuePage />);
    const panel = await screen.findByRole("region", { name: "Antrean Dashboard" });
    const cardElement = (id: string) => panel.querySelector(`[data-item-id="${id}"]`) as HTMLElement;
    const card = (id: string) => within(cardElement(id));

    // A local file that is no video: not "Gagal 100%" on a full green bar, but how far it got.
    expect(card("file").getByText("Gagal 22%")).toBeTruthy();
    const bar = card("file").getByLabelText("Progress download file") as HTMLProgressElement;
    expect(bar.value).toBe(22);
    expect(bar.classList.contains("progress-failed")).toBe(true);

    // One plain sentence; the tool's own words stay under the details.
    expect(card("file").getByText("File ini bukan video yang dapat dibaca.")).toBeTruthy();
    expect(card("page").getByText("Alamat ini bukan halaman video, atau situsnya tidak didukung.")).toBeTruthy();
    expect(card("offline").getByText(/^Tidak ada koneksi internet/)).toBeTruthy();
    const details = cardElement("page").querySelector("details") as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(within(details).getByText(PREFETCH_FAILED.notVideoPage.message)).toBeTruthy();

    // Trying again cannot turn a page or a file into a video; it can bring a connection back.
    expect(card("file").queryByRole("button", { name: "Coba Lagi" })).toBeNull();
    expect(card("page").queryByRole("button", { name: "Coba Lagi" })).toBeNull();
    expect(card("offline").getByRole("button", { name: "Coba Lagi" })).toBeTruthy();
  });
});

describe("resume banner", () => {
  const stored = (id: string, status: string) => ({
    id,
    label: id,
    source: "local",
    value: `/home/u/Videos/${id}.mp4`,
    resumeKey: `src-${id}`,
    status,
    progress: 0,
    options: {},
    origin: "dashboard",
  });

  it("resumes only the interrupted job, and stays dismissed when the page comes back in another language", async () => {
    window.localStorage.setItem(
      STORAGE_KEYS.queue,
      JSON.stringify([
        stored("interrupted", "running"),
        stored("broke", "failed"),
        stored("stopped", "cancelled"),
        stored("done", "completed"),
      ]),
    );
    const host = installFakeHost({ answers: { start_local_job: "job_1", get_cpu_load: null, get_disk_free_bytes: 500 * 1024 ** 3 } });
    const view = render(<StoredQueuePage />);
    expect(screen.getByText("1 job render siap dilanjutkan.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Lanjutkan Semua" }));
    await waitFor(() => expect(host.callsOf("start_local_job")).toHaveLength(1));
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(host.callsOf("start_local_job").map((call) => call.path)).toEqual(["/home/u/Videos/interrupted.mp4"]);
    const panel = screen.getByRole("region", { name: "Antrean Dashboard" });
    expect(within(panel.querySelector('[data-item-id="broke"]') as HTMLElement).getAllByText(/^Gagal/).length).toBeGreaterThan(0);
    expect(within(panel.querySelector('[data-item-id="stopped"]') as HTMLElement).getAllByText(/^Dibatalkan/).length).toBeGreaterThan(0);

    // The language picker lives on another page: the dashboard mounts again, the banner stays gone.
    view.unmount();
    render(<StoredQueuePage language="en" />);
    await screen.findByRole("region", { name: "Antrean Dashboard" });
    expect(screen.queryByRole("button", { name: "Lanjutkan Semua" })).toBeNull();
  });
});

describe("source input", () => {
  it("counts only web addresses and shows what is wrong beside the field, in view", async () => {
    installFakeHost({ answers: { probe_source_quality: null } });
    const scrolled: Element[] = [];
    const original = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    try {
      render(<Harness addresses={"ini bukan alamat"} onConfirm={() => {}} />);
      expect(screen.queryByText("1 tautan siap diproses")).toBeNull();
      expect(screen.getByText("Satu URL per baris. Beberapa tautan diproses berurutan.")).toBeTruthy();
      expect(screen.getByText("1 baris bukan alamat web (http/https) dan tidak dihitung.")).toBeTruthy();

      fireEvent.click(screen.getByRole("button", { name: "Generate" }));
      const error = await screen.findByText("Masukkan satu URL valid per baris.");
      // Beside the field, in the source step, and brought into view.
      const field = screen.getByRole("textbox", { name: "URL video" });
      const step = field.closest(".dashboard-step") as HTMLElement;
      expect(step.contains(error)).toBe(true);
      expect(scrolled.some((element) => element.contains(error))).toBe(true);

      // Typing mends it: the error goes and a valid line counts.
      fireEvent.change(field, { target: { value: "ini bukan alamat\nhttps://www.youtube.com/watch?v=one" } });
      expect(screen.queryByText("Masukkan satu URL valid per baris.")).toBeNull();
      expect(screen.getByText("1 tautan siap diproses")).toBeTruthy();
    } finally {
      Element.prototype.scrollIntoView = original;
    }
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { ModalLayerProvider } from "../../common/modal";
import { UpdaterProvider } from "../../common/updater";
import { UpdateDialog, UpdatesSection } from "../../updates/UpdateViews";
import type { UpdateCheckResult } from "../../host/updateRecords";
import { updateCheckResult } from "./updateCheckResult";
import { installFakeHost } from "../fakeHost";
import { ShellContext } from "../../common/shellContext";
import { MainUpdater } from "../../app/shell/MainUpdater";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetGpuPanel, updateGpuPanel } from "../../configuration/gpuPanelStore";
import { uploadStore } from "../../publish/uploadStore";
import type { UploadQueueItem } from "../../publish/types";
import { stubShell } from "../dashboard/shellStub";
import { RAW } from "../common/recordedFailures";
import { LanguageProvider, type Language } from "../../common/language";
import { usePageTranslation } from "../../common/translator";

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const release = (overrides: Partial<UpdateCheckResult> = {}) =>
  updateCheckResult({ download_size_bytes: 5_242_880, release_notes: ["Perbaikan kecil."], ...overrides });

const STAGED = { version: "2.1.0", staging_path: "/data/updates/2.1.0", files: [], size_bytes: 5_242_880 };
let setProcessing: (on: boolean) => void = () => undefined;
const notices: string[] = [];

function Harness({ confirm = () => true }: { confirm?: (text: string) => boolean }) {
  const [processingActive, setActive] = useState(false);
  setProcessing = setActive;
  return (
    <ModalLayerProvider>
      <UpdaterProvider processingActive={processingActive} showNotice={(text) => notices.push(text)} confirm={confirm}>
        <UpdatesSection />
        <UpdateDialog />
      </UpdaterProvider>
    </ModalLayerProvider>
  );
}

describe("in-app update panel", () => {
  it("runs no check of its own while the splash window is open", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({ label: "main", windows: ["main", "splash"], answers: { check_for_updates: release() } });
    render(<Harness />);
    await settle();
    expect(host.commandNames()).not.toContain("check_for_updates");
  });

  it("checks at start-up without a splash, downloads, and defers the apply while processing runs", async () => {
    vi.useFakeTimers();
    notices.length = 0;
    const host = installFakeHost({
      label: "main",
      windows: ["main"],
      answers: { check_for_updates: release(), download_update: STAGED, show_system_notification: null },
    });
    render(<Harness />);
    await settle();
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(screen.getByText("UPDATE AVAILABLE")).toBeTruthy();
    expect(screen.getByText("Pembaruan tersedia")).toBeTruthy();
    expect(screen.getByText("1 komponen berubah · 5.0 MB")).toBeTruthy();

    act(() => setProcessing(true));
    fireEvent.click(screen.getAllByRole("button", { name: "Unduh Pembaruan" })[1]);
    await settle();
    expect(host.calls.find((call) => call.command === "download_update")?.args).toEqual({ version: "2.1.0" });
    expect(notices).toContain("Update siap. Penerapan menunggu processing selesai.");
    expect(screen.getByRole("button", { name: "Apply When Finished" })).toBeTruthy();
    await settle(1200);
    fireEvent.click(screen.getByRole("button", { name: "Terapkan Setelah Selesai" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("Update terverifikasi menunggu clipping, rendering, dan Multi-Stream selesai.")).toBeTruthy();

    act(() => setProcessing(false));
    await settle();
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(host.calls.find((call) => call.command === "show_system_notification")?.args).toEqual({
      title: "Tarvoni Update",
      message: "Processing selesai. Tarvoni 2.1.0 siap diterapkan.",
    });
  });

  it("keeps the download's outcome when a progress event arrives after the answer", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({
      label: "main",
      windows: ["main"],
      answers: { check_for_updates: release(), show_system_notification: null },
    });
    host.answer("download_update", () => {
      host.emit("update-download-progress", {
        progress: 40,
        downloaded_bytes: 2_097_152,
        total_bytes: 5_242_880,
        speed_bps: 1000,
        message: "Mengunduh tarvoni",
      });
      // The last progress event is delivered only after the command's answer.
      setTimeout(
        () =>
          host.emit("update-download-progress", {
            progress: 90,
            downloaded_bytes: 4_718_592,
            total_bytes: 5_242_880,
            speed_bps: 1000,
            message: "Memeriksa tanda tangan",
          }),
        0,
      );
      return STAGED;
    });
    render(<Harness />);
    await settle();
    fireEvent.click(screen.getAllByRole("button", { name: "Unduh Pembaruan" })[1]);
    await settle();
    await settle(10);
    for (const bar of screen.getAllByRole("progressbar", { name: "Progress unduhan update" }))
      expect(bar.getAttribute("aria-valuenow")).toBe("100");
    expect(screen.queryByText(/Memeriksa tanda tangan/)).toBeNull();
    expect(screen.getAllByText("Mengunduh tarvoni").length).toBeGreaterThan(0);
  });

  it("keeps the apply disabled for 1.2 s after a download, then applies after confirmation", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({
      label: "main",
      windows: ["main"],
      answers: { check_for_updates: release({ mandatory: true }), download_update: STAGED, apply_update: null },
    });
    render(<Harness />);
    await settle();
    expect(screen.getByText("MANDATORY UPDATE")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Nanti" })).toBeNull();
    fireEvent.click(screen.getAllByRole("button", { name: "Unduh Pembaruan" })[1]);
    await settle();
    const verified = screen.getAllByRole("button", { name: "Unduhan Terverifikasi" });
    expect(verified.every((button) => (button as HTMLButtonElement).disabled)).toBe(true);
    await settle(1200);
    fireEvent.click(screen.getAllByRole("button", { name: "Terapkan & Mulai Ulang" })[1]);
    await settle();
    expect(host.calls.find((call) => call.command === "apply_update")?.args).toEqual({
      stagingPath: "/data/updates/2.1.0",
      version: "2.1.0",
    });
  });

  it("a failed check at start-up is a status; the same failure of a check the user started is an alert", async () => {
    vi.useFakeTimers();
    installFakeHost({
      label: "main",
      windows: ["main"],
      answers: {
        check_for_updates: () => {
          throw RAW.updateOffline;
        },
      },
    });
    const scrolled: Element[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    const { container } = render(<Harness />);
    await settle();
    expect(container.querySelector(".update-error")?.getAttribute("role")).toBe("status");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(scrolled).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: "Periksa Pembaruan" }));
    await settle();
    expect(container.querySelector(".update-error")?.getAttribute("role")).toBe("alert");
    expect(scrolled.length).toBeGreaterThan(0);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it("a check that finds nothing new drops an earlier staged download; a failed one says so", async () => {
    vi.useFakeTimers();
    notices.length = 0;
    let answer: unknown = release();
    installFakeHost({
      label: "main",
      windows: ["main"],
      answers: {
        check_for_updates: () => {
          if (answer instanceof Error) throw answer.message;
          return answer;
        },
        download_update: STAGED,
      },
    });
    render(<Harness />);
    await settle();
    fireEvent.click(screen.getAllByRole("button", { name: "Unduh Pembaruan" })[1]);
    await settle(1200);
    answer = release({ update_available: false, changed_files: [], download_size_bytes: 0 });
    fireEvent.click(screen.getByRole("button", { name: "Periksa Pembaruan" }));
    await settle();
    expect(screen.getByText("Sudah versi terbaru")).toBeTruthy();
    expect(screen.getByText("Semua komponen lokal sudah sesuai.")).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(notices).toContain("Tarvoni sudah versi terbaru.");

    answer = new Error("Pemeriksaan update gagal: timeout");
    // The failure shows beside the button, brought into view wherever the page was scrolled.
    const scrolled: Element[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    fireEvent.click(screen.getByRole("button", { name: "Periksa Pembaruan" }));
    await settle();
    expect(screen.getByText("Pemeriksaan update gagal. Aplikasi tetap dapat digunakan. Pemeriksaan update gagal: timeout")).toBeTruthy();
    expect(scrolled.length).toBeGreaterThan(0);
    expect(scrolled.every((element) => element.matches(".update-error[role=alert]"))).toBe(true);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
    expect(notices).toContain("Server update tidak tersedia. Coba lagi nanti.");

    // Offline the check says so in plain words; the host's text stays under the details.
    answer = new Error(RAW.updateOffline);
    fireEvent.click(screen.getByRole("button", { name: "Periksa Pembaruan" }));
    await settle();
    const shown = screen.getAllByText(
      "Pemeriksaan update gagal. Aplikasi tetap dapat digunakan. Tidak ada koneksi internet, atau situsnya tidak dapat dihubungi. Periksa jaringan, lalu coba lagi.",
    );
    expect(shown.length).toBeGreaterThan(0);
    for (const raw of screen.getAllByText(RAW.updateOffline)) expect((raw.closest("details") as HTMLDetailsElement).open).toBe(false);
  });
});

describe("the main window's updater and the program's other work", () => {
  // An upload on its way and a GPU tool being installed count as work: the staged update waits
  // ("Apply When Finished") instead of restarting the program.
  function Translated({ language }: { language: Language }) {
    usePageTranslation(language);
    return null;
  }

  async function stagedInMainWindow(language: Language = "id") {
    vi.useFakeTimers();
    installFakeHost({
      label: "main",
      windows: ["main"],
      answers: { check_for_updates: release(), download_update: STAGED, apply_update: null },
    });
    render(
      <LanguageProvider language={language} setLanguage={() => {}}>
        <ModalLayerProvider>
          <ShellContext.Provider value={stubShell({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 }, () => {})}>
            <MainUpdater>
              <UpdatesSection />
            </MainUpdater>
          </ShellContext.Provider>
        </ModalLayerProvider>
        <Translated language={language} />
      </LanguageProvider>,
    );
    await settle();
    act(() => screen.getAllByRole("button", { name: language === "en" ? "Download Update" : "Unduh Pembaruan" })[0].click());
    await settle(1500);
    expect(
      screen.getAllByRole("button", { name: language === "en" ? "Apply & Restart" : "Terapkan & Mulai Ulang" }).length,
    ).toBeGreaterThan(0);
  }

  afterEach(() => {
    resetDashboardRuntime();
    resetGpuPanel();
  });

  it("waits for an upload on its way", async () => {
    await stagedInMainWindow();
    act(() =>
      uploadStore().setItems(() => [{ id: "u1", status: "uploading", platform: "youtube", progress: 10 } as unknown as UploadQueueItem]),
    );
    expect(screen.getAllByRole("button", { name: "Apply When Finished" }).length).toBeGreaterThan(0);
  });

  it("asks the system's confirmation in the interface language, naming what Linux asks for", async () => {
    const asked = vi.spyOn(window, "confirm").mockReturnValue(false);
    await stagedInMainWindow("en");
    act(() => screen.getAllByRole("button", { name: "Apply & Restart" })[0].click());
    expect(asked).toHaveBeenCalledWith(
      "Every component is verified. Apply the update and restart Tarvoni now? The system may ask for an administrator password.",
    );
    asked.mockRestore();
  });

  it("waits for a GPU tool being installed", async () => {
    await stagedInMainWindow();
    act(() => updateGpuPanel({ busy: "runtime" }));
    expect(screen.getAllByRole("button", { name: "Apply When Finished" }).length).toBeGreaterThan(0);
  });
});

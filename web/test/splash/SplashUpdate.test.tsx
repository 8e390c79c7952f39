import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { SplashApp, splashMegabytes } from "../../splash/SplashApp";
import type { UpdateCheckResult } from "../../host/updateRecords";
import { updateCheckResult } from "../updates/updateCheckResult";
import { installFakeHost, Refusal } from "../fakeHost";
import { RAW } from "../common/recordedFailures";

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const checkResult = (overrides: Partial<UpdateCheckResult> = {}) =>
  updateCheckResult({ release_notes: ["satu", "dua", "tiga", "empat", "lima"], ...overrides });

const STAGED = { version: "2.1.0", staging_path: "/data/updates/2.1.0", files: [], size_bytes: 3_774_874 };

describe("SplashApp start-up update check", () => {
  it("offers a newer release and installs it: download, then apply", async () => {
    vi.useFakeTimers();
    let finishDownload: (value: unknown) => void = () => undefined;
    const host = installFakeHost({
      label: "splash",
      answers: {
        check_for_updates: checkResult(),
        download_update: () => new Promise((resolve) => (finishDownload = resolve)),
        apply_update: () => new Promise(() => undefined),
      },
    });
    render(<SplashApp />);
    expect(screen.getByText("Memeriksa pembaruan...")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Memeriksa pembaruan" })).toBeTruthy();
    await settle();

    expect(screen.getByText("Pembaruan tersedia")).toBeTruthy();
    expect(screen.getByText("Versi 2.1.0")).toBeTruthy();
    expect(screen.getByText("Terpasang 2.0.3 · 4 MB")).toBeTruthy();
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toEqual(["satu", "dua", "tiga"]);
    expect(screen.getByText("Aplikasi akan restart setelah update.")).toBeTruthy();
    // No reveal while the offer is open.
    await settle(1000);
    expect(host.commandNames()).not.toContain("plugin:window|maximize");

    const updateNow = screen.getByRole("button", { name: "Update Sekarang" });
    // The offer takes the keyboard on its action.
    expect(document.activeElement).toBe(updateNow);
    fireEvent.click(updateNow);
    fireEvent.click(updateNow);
    await settle();
    expect(screen.getByText("Menyiapkan pembaruan...")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Batal" }) as HTMLButtonElement).disabled).toBe(true);
    // Progress events replace the initial text before the download answers.
    act(() =>
      host.emit("update-download-progress", {
        progress: 42.4,
        downloaded_bytes: 1,
        total_bytes: 2,
        speed_bps: 1,
        message: "Mengunduh tarvoni...",
      }),
    );
    expect(screen.getByText("42%")).toBeTruthy();
    expect(screen.getByText("Mengunduh tarvoni...")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Mengunduh pembaruan" }).getAttribute("aria-valuenow")).toBe("42");

    finishDownload(STAGED);
    await settle();
    expect(screen.getByText("Memasang pembaruan...")).toBeTruthy();
    expect(host.calls.filter((call) => !call.command.startsWith("plugin:event"))).toEqual([
      { command: "check_for_updates", args: {} },
      { command: "download_update", args: { version: "2.1.0" } },
      { command: "apply_update", args: { stagingPath: "/data/updates/2.1.0", version: "2.1.0" } },
    ]);
  });

  it("a mandatory release offers no Nanti, and after a failed download no Lanjutkan", async () => {
    vi.useFakeTimers();
    installFakeHost({
      label: "splash",
      answers: {
        check_for_updates: checkResult({ mandatory: true, download_size_bytes: 300_000 }),
        download_update: new Refusal("Download tarvoni terputus: HTTP 503 Service Unavailable"),
      },
    });
    render(<SplashApp />);
    await settle();
    expect(screen.getByText("Terpasang 2.0.3 · 1 MB")).toBeTruthy();
    expect(screen.getByText("Pembaruan ini wajib. Aplikasi akan restart setelah update.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Nanti" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Update Sekarang" }));
    await settle();
    expect(screen.getByText("Pembaruan gagal.")).toBeTruthy();
    expect(screen.getByText("Download tarvoni terputus: HTTP 503 Service Unavailable")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Coba Lagi" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Lanjutkan" })).toBeNull();
  });

  it("a failed check shows its text and continues to the main window", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({
      label: "splash",
      answers: { check_for_updates: new Refusal(RAW.updateOffline) },
    });
    render(<SplashApp />);
    await settle();
    expect(screen.getByText("Tarvoni belum dapat melanjutkan.")).toBeTruthy();
    // Offline: one plain sentence; the host's own text only under the closed details.
    expect(
      screen.getByText("Tidak ada koneksi internet, atau situsnya tidak dapat dihubungi. Periksa jaringan, lalu coba lagi."),
    ).toBeTruthy();
    const raw = screen.getByText(RAW.updateOffline);
    expect((raw.closest("details") as HTMLDetailsElement | null)?.open).toBe(false);
    expect(screen.queryByRole("button", { name: "Coba Lagi" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Lanjutkan" }));
    await settle();
    expect(host.commandNames()).toContain("plugin:window|show");
  });

  it("nothing new: the main window opens 450 ms after the answer", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({ label: "splash", answers: { check_for_updates: checkResult({ update_available: false }) } });
    render(<SplashApp />);
    await settle();
    expect(screen.getByText("Membuka Tarvoni...")).toBeTruthy();
    await settle(449);
    expect(host.commandNames()).not.toContain("plugin:window|show");
    await settle(1);
    await settle();
    expect(host.commandNames()).toContain("plugin:window|show");
  });

  it("with the check switched off no command is called", async () => {
    vi.useFakeTimers();
    localStorage.setItem("zedodavivir.update-check", "false");
    const host = installFakeHost({ label: "splash" });
    render(<SplashApp />);
    await settle(450);
    expect(host.commandNames()).not.toContain("check_for_updates");
    expect(host.commandNames()).toContain("plugin:window|show");
  });

  it("sizes round to whole MB, at least 1", () => {
    expect(splashMegabytes(300_000)).toBe(1);
    expect(splashMegabytes(3.6 * 1_048_576)).toBe(4);
  });
});

// The History page: the stored list (limit, dropped entries), its filter, day groups and time
// texts, and the page's actions against a fake host (loading a result whose folder is gone,
// relinking, deleting records without touching files).
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { installFakeHost, Refusal, type Answer } from "../fakeHost";
import { LanguageProvider } from "../../common/language";
import { ModalLayerProvider } from "../../common/modal";
import { ConfirmDialog, type ConfirmRequest } from "../../common/ConfirmDialog";
import { STORAGE_KEYS } from "../../common/storage";
import { ShellContext } from "../../common/shellContext";
import { stubShell } from "../dashboard/shellStub";
import { HistoryPage } from "../../history/HistoryPage";
import {
  dayLabel,
  groupByDay,
  HistoryStore,
  historyStore,
  resetHistoryStore,
  timeText,
  visibleRecords,
  type HistoryRecord,
} from "../../common/historyStore";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { bindResults, resetResultsRuntime } from "../../common/results/resultsRuntime";
import { useState } from "react";

const NOW = new Date(2026, 11, 14, 15, 0, 0);
const at = (hoursAgo: number) => new Date(NOW.getTime() - hoursAgo * 3_600_000).toISOString();

const record = (id: string, overrides: Partial<HistoryRecord> = {}): HistoryRecord => ({
  id,
  label: `Video ${id}`,
  status: "completed",
  finishedAt: at(1),
  outputDir: `/out/${id}`,
  metadataPath: `/out/${id}/metadata.json`,
  source: "url",
  aspect: "9:16",
  kind: "clip",
  ...overrides,
});

describe("the stored history", () => {
  it("keeps 50 records, newest first: the 51st pushes out the oldest; non-objects are dropped on load", () => {
    vi.useFakeTimers();
    try {
      window.localStorage.setItem(STORAGE_KEYS.history, JSON.stringify([record("old"), 7, "x", null]));
      const store = new HistoryStore();
      expect(store.getSnapshot().map((r) => r.id)).toEqual(["old"]);
      for (let i = 1; i <= 50; i += 1) store.add(record(`r${i}`));
      expect(store.getSnapshot()).toHaveLength(50);
      expect(store.getSnapshot()[0].id).toBe("r50");
      expect(store.getSnapshot().some((r) => r.id === "old")).toBe(false);
      // Written 400 ms after the last change; until then the stored text is the old one.
      vi.advanceTimersByTime(399);
      expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.history)!)).toHaveLength(4);
      vi.advanceTimersByTime(1);
      expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.history)!)).toHaveLength(50);
    } finally {
      vi.useRealTimers();
    }
  });

  it("filters by status (cancelled counts as failed) and by label or kind", () => {
    const records = [
      record("a", { label: "Podcast" }),
      record("b", { status: "cancelled" }),
      record("c", { status: "failed", label: "Podcast 2" }),
    ];
    expect(visibleRecords(records, "", "failed").map((r) => r.id)).toEqual(["b", "c"]);
    expect(visibleRecords(records, "  CLIP ", "all")).toHaveLength(3);
    expect(visibleRecords(records, "podcast", "completed").map((r) => r.id)).toEqual(["a"]);
  });

  it.each([
    ["30 seconds ago", new Date(NOW.getTime() - 30_000).toISOString(), "Baru saja"],
    ["5 minutes ago", new Date(NOW.getTime() - 5 * 60_000).toISOString(), "5 menit lalu"],
    ["90 minutes ago", new Date(NOW.getTime() - 90 * 60_000).toISOString(), /^1 jam lalu · 13[.:]30$/],
    ["this morning, 14 hours ago", new Date(2026, 11, 14, 1, 0).toISOString(), /^Hari ini 01[.:]00$/],
    ["later today (clock ahead)", new Date(2026, 11, 14, 16, 0).toISOString(), /^Hari ini 16[.:]00$/],
    ["yesterday", new Date(2026, 11, 13, 22, 5).toISOString(), /^Kemarin 22[.:]05$/],
    ["unreadable", "yesterday-ish", "Waktu tidak tersedia"],
  ])("time text %s", (_name, iso, expected) => {
    const text = timeText(iso, NOW, "id-ID");
    if (typeof expected === "string") expect(text).toBe(expected);
    else expect(text).toMatch(expected);
  });

  it("groups consecutive records by day label", () => {
    const records = [
      record("a", { finishedAt: at(1) }),
      record("b", { finishedAt: at(2) }),
      record("c", { finishedAt: at(20) }),
      record("d", { finishedAt: "?" }),
    ];
    expect(groupByDay(records, NOW, "id-ID").map((g) => [g.label, g.records.length])).toEqual([
      ["Hari ini", 2],
      ["Kemarin", 1],
      ["Tanpa tanggal", 1],
    ]);
    expect(dayLabel(new Date(2026, 11, 1, 12).toISOString(), NOW, "id-ID")).toMatch(/2026/);
  });
});

function renderPage(answers: Record<string, Answer> = {}) {
  resetHistoryStore();
  resetDashboardRuntime();
  resetResultsRuntime();
  const host = installFakeHost({ answers });
  const errors: (string | null)[] = [];
  const notices: string[] = [];
  function Harness() {
    const [confirm, setConfirm] = useState<ConfirmRequest | null>(null);
    const shell = stubShell({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 }, () => {}, {
      page: "history",
      showError: (text: string | null) => errors.push(text),
      showNotice: (text: string) => notices.push(text),
      askConfirmation: setConfirm,
    });
    bindResults({
      showNotice: shell.showNotice,
      showError: shell.showError,
      confirm: async () => true,
      recordCorrection: () => {},
      showDashboard: () => {},
    });
    return (
      <ShellContext.Provider value={shell}>
        <HistoryPage now={() => NOW} />
        {confirm && <ConfirmDialog request={confirm} onClose={() => setConfirm(null)} />}
      </ShellContext.Provider>
    );
  }
  render(
    <LanguageProvider language="id" setLanguage={() => {}}>
      <ModalLayerProvider>
        <Harness />
      </ModalLayerProvider>
    </LanguageProvider>,
  );
  return { host, errors, notices };
}

describe("the History page", () => {
  it("says so when there is no history", () => {
    renderPage();
    expect(screen.getByRole("heading", { name: "Belum ada job" })).toBeTruthy();
    expect(screen.getByText("Belum ada riwayat")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Hapus Riwayat" })).toHaveProperty("disabled", true);
  });

  it("lists many records by day, searches, and says when nothing matches", () => {
    window.localStorage.setItem(
      STORAGE_KEYS.history,
      JSON.stringify([
        record("a", { finishedAt: at(2) }),
        record("b", { status: "failed", error: "Disk penuh", finishedAt: at(3) }),
        record("c", { finishedAt: at(30) }),
      ]),
    );
    renderPage();
    expect(screen.getByRole("heading", { name: "3 job tersimpan" })).toBeTruthy();
    expect(screen.getByRole("radio", { name: "Gagal/Batal 1" })).toBeTruthy();
    const today = screen.getByRole("region", { name: "Hari ini" });
    expect(within(today).getAllByRole("article")).toHaveLength(2);
    expect(within(today).getByText("Disk penuh")).toBeTruthy();
    fireEvent.change(screen.getByRole("searchbox", { name: "Cari riwayat" }), { target: { value: "zzz" } });
    expect(screen.getByText("Tidak ada yang cocok")).toBeTruthy();
  });

  it("a result folder deleted on disk: Buka Hasil shows the host's refusal; deleting records sends nothing to the host", async () => {
    window.localStorage.setItem(STORAGE_KEYS.history, JSON.stringify([record("gone"), record("kept")]));
    const { host, errors } = renderPage({ load_clip_results: () => new Refusal("File metadata tidak ditemukan.") });
    const card = () => within(document.querySelector('[data-history-id="gone"]') as HTMLElement);
    fireEvent.click(card().getByRole("button", { name: "Buka Hasil" }));
    await act(async () => {});
    expect(host.callsOf("load_clip_results")).toEqual([{ metadataPath: "/out/gone/metadata.json", renderOutputDir: "/out/gone" }]);
    expect(errors.at(-1)).toBe("Hasil clip tidak dapat dibuka kembali: File metadata tidak ditemukan.");

    const before = host.calls.length;
    fireEvent.click(card().getByRole("button", { name: "Hapus entri Video gone" }));
    expect(
      historyStore()
        .getSnapshot()
        .map((r) => r.id),
    ).toEqual(["kept"]);
    fireEvent.click(screen.getByRole("button", { name: "Hapus Riwayat" }));
    expect(screen.getByText("1 entri riwayat dihapus dari aplikasi. File klip dan folder output tetap aman.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Ya, Hapus Riwayat" }));
    expect(screen.getByText("Belum ada riwayat")).toBeTruthy();
    expect(host.calls.slice(before).filter((c) => !c.command.startsWith("plugin:"))).toEqual([]);
  });

  it("shows each thumbnail through this run's local-file address, also one stored by an earlier run", () => {
    window.localStorage.setItem(
      STORAGE_KEYS.history,
      JSON.stringify([
        record("path", { thumbnail: "/cache/thumbs/a b.jpg" }),
        record("old", { thumbnail: `http://127.0.0.1:40123/Zx81-old/${encodeURIComponent("/cache/thumbs/old.jpg")}` }),
        record("web", { thumbnail: "https://i.ytimg.com/vi/x/hqdefault.jpg" }),
      ]),
    );
    renderPage();
    const picture = (id: string) => document.querySelector(`[data-history-id="${id}"] img`)!.getAttribute("src");
    expect(picture("path")).toBe(`http://localfile.localhost/${encodeURIComponent("/cache/thumbs/a b.jpg")}`);
    expect(picture("old")).toBe(`http://localfile.localhost/${encodeURIComponent("/cache/thumbs/old.jpg")}`);
    expect(picture("web")).toBe("https://i.ytimg.com/vi/x/hqdefault.jpg");
  });

  it("relinks a moved source through the file dialog; a refusal leaves the record unchanged", async () => {
    window.localStorage.setItem(STORAGE_KEYS.history, JSON.stringify([record("a")]));
    const { host, errors, notices } = renderPage({ "plugin:dialog|open": "/videos/moved.mp4", relink_clip_source: null });
    fireEvent.click(screen.getByRole("button", { name: "Sambungkan Sumber" }));
    await act(async () => {});
    expect(host.callsOf("plugin:dialog|open")[0]).toMatchObject({
      options: { multiple: false, filters: [{ name: "Video", extensions: ["mp4", "mov", "mkv", "webm", "avi", "m4v"] }] },
    });
    expect(host.callsOf("relink_clip_source")).toEqual([{ metadataPath: "/out/a/metadata.json", sourcePath: "/videos/moved.mp4" }]);
    expect(historyStore().getSnapshot()[0]).toMatchObject({ source: "local", sourcePath: "/videos/moved.mp4" });
    expect(notices.at(-1)).toMatch(/^Source berhasil dihubungkan kembali\./);

    host.answer("relink_clip_source", () => new Refusal("Bukan video."));
    host.answer("plugin:dialog|open", "/videos/other.mp4");
    fireEvent.click(screen.getByRole("button", { name: "Sambungkan Sumber" }));
    await act(async () => {});
    expect(errors.at(-1)).toBe("Relink source gagal: Bukan video.");
    expect(historyStore().getSnapshot()[0].sourcePath).toBe("/videos/moved.mp4");
  });
});

// The History page in English: every text the page shows (with the delete question and the time
// texts) comes out of the page translator in English.
import { afterEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { installFakeHost } from "../fakeHost";
import { LanguageProvider, type Language } from "../../common/language";
import { ModalLayerProvider } from "../../common/modal";
import { ConfirmDialog, type ConfirmRequest } from "../../common/ConfirmDialog";
import { STORAGE_KEYS } from "../../common/storage";
import { TRANSLATED_ATTRIBUTES, usePageTranslation } from "../../common/translator";
import { ShellContext } from "../../common/shellContext";
import { stubShell } from "../dashboard/shellStub";
import { HistoryPage } from "../../history/HistoryPage";
import { resetHistoryStore, type HistoryRecord } from "../../common/historyStore";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetResultsRuntime } from "../../common/results/resultsRuntime";
import { useState } from "react";
import { recordedOutput } from "../recorded";

const NOW = new Date(2026, 11, 14, 15, 0, 0);
const ago = (minutes: number) => new Date(NOW.getTime() - minutes * 60_000).toISOString();
const record = (id: string, finishedAt: string, fields: Partial<HistoryRecord> = {}): HistoryRecord => ({
  id,
  label: `Rapat ${id}`,
  status: "completed",
  finishedAt,
  outputDir: `/out/${id}`,
  metadataPath: `/out/${id}/metadata.json`,
  source: "url",
  aspect: "9:16",
  kind: "clip",
  ...fields,
});

// Indonesian words that stay on the page only when a text was left untranslated.
const TELL_TALE =
  /(^|[^\p{L}])(tersimpan|Menyimpan|riwayat|Riwayat|Cari|Semua|Selesai|Gagal|Batal|lalu|Hari|Kemarin|Tanpa|entri|Hapus|Buka|hasil|sambungkan|saja|Waktu|Belum)(?![\p{L}])/u;

function pageTexts(): string[] {
  const texts: string[] = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push((node as Text).data);
  for (const element of document.body.querySelectorAll("*"))
    for (const name of TRANSLATED_ATTRIBUTES) {
      const value = element.getAttribute(name);
      if (value) texts.push(value);
    }
  return texts.filter((text) => !/^Rapat /.test(text.trim()));
}

function Page({ language }: { language: Language }) {
  usePageTranslation(language);
  const [confirm, setConfirm] = useState<ConfirmRequest | null>(null);
  const shell = stubShell({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 }, () => {}, {
    page: "history",
    askConfirmation: setConfirm,
  });
  return (
    <ShellContext.Provider value={shell}>
      <HistoryPage now={() => NOW} />
      {confirm && <ConfirmDialog request={confirm} onClose={() => setConfirm(null)} />}
    </ShellContext.Provider>
  );
}

afterEach(() => {
  resetHistoryStore();
  resetDashboardRuntime();
  resetResultsRuntime();
});

describe("the History page in English", () => {
  it("shows no Indonesian text", async () => {
    window.localStorage.setItem(
      STORAGE_KEYS.history,
      JSON.stringify([
        record("a", ago(0.5)),
        record("b", ago(5), { status: "failed", error: "Disk penuh" }),
        record("c", ago(90)),
        record("d", ago(14 * 60)),
        record("e", ago(20 * 60)),
        record("f", "?"),
      ]),
    );
    resetHistoryStore();
    installFakeHost({});
    render(
      <LanguageProvider language="en" setLanguage={() => {}}>
        <ModalLayerProvider>
          <Page language="en" />
        </ModalLayerProvider>
      </LanguageProvider>,
    );
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Delete History" }));
    await act(async () => {});
    const left = pageTexts().filter((text) => TELL_TALE.test(text) && text !== "Disk penuh");
    expect(left).toEqual([]);
    expect(screen.getByRole("heading", { name: "6 saved jobs" })).toBeTruthy();
    expect(screen.getByText("Just now")).toBeTruthy();
  });

  // What the worker really stores as a job's failure (recorded from its own run), and the raw
  // yt-dlp text of a page that cannot be reached: each shown in the interface language, in the
  // card and in its tooltip, and back in Indonesian after a switch. The stored record is untouched.
  const tooShort = recordedOutput<{ message: string }>("clip_job_failed_too_short").message;
  const unreachable =
    "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or service not known> (caused by URLError(gaierror(-2, 'Name or service not known')))";
  it.each([
    [tooShort, "The video length of 40 seconds is shorter than one clip of 60 seconds.", tooShort],
    [
      unreachable,
      "There is no internet connection, or the site cannot be reached. Check the network, then try again.",
      "Tidak ada koneksi internet, atau situsnya tidak dapat dihubungi. Periksa jaringan, lalu coba lagi.",
    ],
  ])("shows the stored failure %# in the interface language", async (stored, english, indonesian) => {
    const records = [record("g", ago(3), { status: "failed", error: stored })];
    window.localStorage.setItem(STORAGE_KEYS.history, JSON.stringify(records));
    resetHistoryStore();
    installFakeHost({});
    const shown = (language: Language) => (
      <LanguageProvider language={language} setLanguage={() => {}}>
        <ModalLayerProvider>
          <Page language={language} />
        </ModalLayerProvider>
      </LanguageProvider>
    );
    const view = render(shown("en"));
    await act(async () => {});
    const error = () => document.querySelector(".history-error")!;
    expect(error().textContent).toBe(english);
    expect(error().getAttribute("title")).toBe(english);
    view.rerender(shown("id"));
    await act(async () => {});
    expect(error().textContent).toBe(indonesian);
    expect(error().getAttribute("title")).toBe(indonesian);
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.history)!)[0].error).toBe(stored);
  });
});

// The "Hasil Multi-Stream" page in the main window against a fake host: figures and cards of
// stored and unfinished results, the Quality Gate from a card, a merge from the page with its
// progress events, the merge blocked by an unchecked clip, a finished Party Clip joining the
// list, and publishing a trimmed result (cut first, then offered in the publish picker).
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, type Answer, type FakeHost } from "../fakeHost";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetMultistreamStore } from "../../multistream/multistreamStore";
import { hookQueue } from "../../multistream/hookQueueStore";
import { resetResultsStore } from "../../multistream/results/resultsStore";
import { STORAGE_KEYS } from "../../common/storage";
import type { MultiStreamResult } from "../../multistream/results/resultRecords";
import { recordedOutput } from "../recorded";
import managerRun from "./recorded/manager-run.json";

const SNAPSHOT = { seq: 1, paused: false, concurrency: 2, has_settings: true, budget: null, items: [] as unknown[] };
let host: FakeHost;

function startHost(answers: Record<string, Answer> = {}): FakeHost {
  host = installFakeHost({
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
      multistream_hook_queue_snapshot: SNAPSHOT,
      multistream_hook_queue_set_settings: null,
      prepare_multistream_results: "/v",
      get_multistream_runtime: { running: false, detection: { paused_all: false, paused_streams: [] } },
      assess_multistream_clip: (args) => ({ verdict: "pass", score: 91, reasons: [], path: args.path }),
      ...answers,
    },
  });
  return host;
}

const rec = (id: string, fields: Partial<MultiStreamResult> = {}): MultiStreamResult => ({
  id,
  type: "highlight",
  title: `Klip ${id}`,
  path: `/v/${id}.mp4`,
  created_at: "2026-12-14T20:00:00.000Z",
  duration: 12,
  stream_title: "Grup Uji",
  quality: { status: "pass", score: 88, reasons: [] },
  ...fields,
});

async function settle(): Promise<void> {
  for (let i = 0; i < 8; i++) await act(async () => {});
}

async function openResults(list: MultiStreamResult[], language: "id" | "en" = "id"): Promise<void> {
  window.localStorage.setItem(STORAGE_KEYS.multistreamResults, JSON.stringify(list));
  window.localStorage.setItem(STORAGE_KEYS.tutorialViewed, "true");
  render(<AppRoot initialLanguage={language} editorId="" />);
  await settle();
  fireEvent.click(within(screen.getByRole("navigation")).getByText(language === "id" ? "Hasil Multi-Stream" : "Multi-Stream Results"));
  await settle();
}

const card = (id: string) => document.querySelector(`[data-result-id="${id}"]`) as HTMLElement;
const page = () => document.querySelector("[data-multistream-results]") as HTMLElement;
const button = (scope: HTMLElement, name: string) => within(scope).getByRole("button", { name }) as HTMLButtonElement;
const errorLine = () => screen.queryByRole("alert")?.textContent ?? "";

beforeEach(() => {
  window.localStorage.clear();
  resetDashboardRuntime();
  resetMultistreamStore();
  resetResultsStore();
  hookQueue.reset();
});
afterEach(() => {
  resetResultsStore();
});

describe("results page", () => {
  it("shows the empty page", async () => {
    startHost();
    await openResults([]);
    expect(page().textContent).toContain("Belum ada hasil Multi-Stream");
    expect(button(page(), "Gabungkan 0 Klip").disabled).toBe(true);
    expect(button(page(), "Pilih Semua").disabled).toBe(true);
  });

  it("merges two checked clips with a fade and checks the merged clip", async () => {
    let finish: (answer: unknown) => void = () => {};
    startHost({ merge_multistream_clips: () => new Promise((resolve) => (finish = resolve)) });
    await openResults([rec("a"), rec("b", { quality: { status: "review", score: 60, reasons: ["Suara pelan."] } })]);
    expect(within(page()).getByText("Total Hasil").parentElement!.textContent).toContain("2");
    expect(within(page()).getByText("Quality Gate").parentElement!.textContent).toContain("1 Review");
    expect(card("b").querySelector("[data-quality-chip]")!.textContent).toBe("Perlu review · 60");
    fireEvent.click(button(page(), "Pilih Semua"));
    fireEvent.change(within(page()).getByLabelText("Transisi"), { target: { value: "fade" } });
    fireEvent.change(within(page()).getByLabelText("Nama hasil merge"), { target: { value: "Gabungan" } });
    fireEvent.click(button(page(), "Gabungkan 2 Klip"));
    await settle();
    expect(page().textContent).toContain("Memeriksa file hasil...");
    act(() => host.emit("multistream-merge-progress", { progress: 40.4, message: "Menggabungkan klip 1/2" }));
    expect(within(page()).getByLabelText("Progress merge").getAttribute("value")).toBe("40.4");
    expect(page().textContent).toContain("Menggabungkan klip 1/240%");
    expect(button(page(), "Menggabungkan...").disabled).toBe(true);
    finish({ type: "multistream_merge_completed", output_path: "/v/Multi-Stream/Merged Clips/Gabungan.mp4", duration: 23.5 });
    await settle();
    const [merge] = host.callsOf("merge_multistream_clips");
    expect(merge).toMatchObject({ name: "Gabungan", transition: "fade", audioNormalize: true });
    expect((merge.clips as { id: string }[]).map((clip) => clip.id)).toEqual(["a", "b"]);
    const merged = document.querySelector("[data-result-id^='merged-']") as HTMLElement;
    expect(merged.textContent).toContain("Gabungan");
    expect(merged.querySelector("[data-quality-chip]")!.textContent).toBe("Lolos · 91");
    expect(host.callsOf("assess_multistream_clip").at(-1)).toEqual({ path: "/v/Multi-Stream/Merged Clips/Gabungan.mp4" });
    expect(document.body.textContent).toContain("Hasil merge tersimpan: /v/Multi-Stream/Merged Clips/Gabungan.mp4");
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.multistreamMergeTransition)!)).toBe("fade");
    // A progress line that arrives after the answer (events travel apart from answers) leaves the outcome.
    act(() => host.emit("multistream-merge-progress", { progress: 95, message: "Menggabungkan klip 2/2" }));
    expect(document.querySelector("[data-merge-message]")!.textContent).toBe("Merge selesai.");
  });

  it("blocks a merge with an unchecked clip until its Quality Gate ran", async () => {
    startHost();
    await openResults([rec("a"), rec("p", { quality: { status: "pending", reasons: [] } })]);
    const box = within(card("p")).getByLabelText("Pilih untuk digabung") as HTMLInputElement;
    expect(box.disabled).toBe(true);
    fireEvent.click(button(card("p"), "Cek Kualitas"));
    await settle();
    expect(card("p").querySelector("[data-quality-chip]")!.textContent).toBe("Lolos · 91");
    expect((within(card("p")).getByLabelText("Pilih untuk digabung") as HTMLInputElement).disabled).toBe(false);
  });

  it("shows unfinished hook items first, with their progress", async () => {
    startHost({
      multistream_hook_queue_snapshot: {
        ...SNAPSHOT,
        items: [{ id: "h1", status: "RENDERING", progress: 42, stage: "rendering", output_name: "Highlight Baru", detected_at: 5 }],
      },
    });
    await openResults([rec("a")]);
    const cards = [...document.querySelectorAll("[data-result-id]")].map((element) => (element as HTMLElement).dataset.resultId);
    expect(cards).toEqual(["pending-h1", "a"]);
    expect(card("pending-h1").textContent).toContain("42% · monitoring tetap berjalan");
    expect(within(page()).getByText("Total Hasil").parentElement!.textContent).toContain("2");
  });

  it("adds a finished Party Clip and checks it", async () => {
    startHost();
    await openResults([]);
    act(() =>
      host.emit("multistream-event", {
        type: "party_clip_ready",
        candidate: { candidate_id: "c7", title: "Duo Momen", duration: 31, score: 82 },
        path: "/v/party/c7.mp4",
      }),
    );
    await settle();
    expect(card("party-c7").textContent).toContain("Party Sync");
    expect(card("party-c7").querySelector("[data-quality-chip]")!.textContent).toBe("Lolos · 91");
  });

  it("shows the manager's Party Clip in English with the worker's verdict, and edits it in the main window when no window opens", async () => {
    const verdict = recordedOutput("quality_gate_verdict_reject");
    const refused = recordedOutput<{ error: string }>("edit_workspace_window_refused");
    startHost({ assess_multistream_clip: verdict, open_edit_workspace_window: () => Promise.reject(refused.error) });
    await openResults([], "en");
    const ready = managerRun.events.find((event) => event.type === "party_clip_ready")!;
    const candidate = ready.candidate as { candidate_id: string; title: string; path: string };
    act(() => host.emit("multistream-event", ready));
    await settle();
    const shown = card(`party-${candidate.candidate_id}`);
    // The worker's reasons in English, in the chip's tooltip as in its folded list.
    const chip = shown.querySelector("[data-quality-chip]")!;
    expect(chip.getAttribute("title")).toContain("More than 20% of the clip is black screen.");
    expect(chip.getAttribute("title")).not.toContain("layar hitam");
    expect(shown.querySelector(".ms-result-reasons")!.textContent).toContain("More than 30% of the clip is a still picture.");
    // The result's name and the finished file's path stay as written ("Momen" is part of them).
    expect(within(shown).getByRole("heading", { name: candidate.title }).getAttribute("translate")).toBe("no");
    const notice = screen.getByRole("status");
    expect(notice.textContent).toContain(`Party Clip finished: ${candidate.path}`);
    expect(within(notice).getByText(candidate.path).getAttribute("translate")).toBe("no");

    fireEvent.click(within(shown).getByRole("button", { name: "Edit" }));
    await settle();
    const dialog = document.querySelector(".ms-result-dialog") as HTMLElement;
    expect(dialog).not.toBeNull();
    expect(within(dialog).getByRole("heading", { name: candidate.title }).getAttribute("translate")).toBe("no");
    expect(host.callsOf("open_edit_workspace_window")).toHaveLength(1);
  });

  it("cuts a trimmed result before it is offered for publishing", async () => {
    startHost({ merge_multistream_clips: { output_path: "/v/Multi-Stream/Merged Clips/Klip a.mp4", duration: 9 } });
    await openResults([rec("a", { trim_start: 1, trim_end: 2 })]);
    fireEvent.click(button(card("a"), "Publikasikan"));
    await settle();
    expect(host.callsOf("merge_multistream_clips")[0]).toMatchObject({
      clips: [{ path: "/v/a.mp4", start: 1, end: 10 }],
      name: "Klip a",
      transition: "cut",
      audioNormalize: false,
    });
    expect(card("a").textContent).toContain("0:09");
    expect(document.body.textContent).toContain("Belum ada akun sosial yang siap.");
    expect(errorLine()).not.toContain("publikasi");
  });

  it("reads in English", async () => {
    startHost();
    await openResults([rec("a"), rec("b", { quality: { status: "failed", reasons: ["Quality Gate gagal: boom"] } })], "en");
    await settle();
    const text = page().textContent ?? "";
    for (const english of [
      "Total Results",
      "Arrange the monitoring results",
      "Select All",
      "Merge 0 Clips",
      "Passed · 88",
      "Check again",
      "Merge settings",
    ]) {
      expect(text).toContain(english);
    }
    for (const indonesian of ["Susun hasil", "Pilih Semua", "Lolos", "Ulangi pemeriksaan", "Atur untuk merge", "Gagal diperiksa"]) {
      expect(text).not.toContain(indonesian);
    }
  });

  it("mends a damaged stored record once, keeps the rest, and says so once", async () => {
    startHost();
    const damaged = { ...rec("bad"), title: { text: "not a title" }, path: "/v/Live One - Highlight 01.mp4", quality: "??" };
    const stored = [rec("a"), damaged, { title: "no id", path: "/v/x.mp4" }] as unknown as MultiStreamResult[];
    await openResults(stored);
    expect(page()).not.toBeNull();
    expect(card("a").textContent).toContain("Klip a");
    expect(card("bad").textContent).toContain("Live One - Highlight 01");
    const notice = "Sebagian Hasil Multi-Stream tersimpan rusak: data yang rusak diperbaiki atau dibuang, hasil lain tetap ada.";
    expect(document.body.textContent).toContain(notice);
    const kept = JSON.parse(window.localStorage.getItem(STORAGE_KEYS.multistreamResults) ?? "[]");
    expect(kept.map((entry: MultiStreamResult) => [entry.id, entry.title])).toEqual([
      ["a", "Klip a"],
      ["bad", "Live One - Highlight 01"],
    ]);
    expect(kept[1].quality).toEqual({ status: "pending", reasons: [] });
    // The next start reads the mended list and says nothing.
    resetResultsStore();
    document.body.innerHTML = "";
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    expect(document.body.textContent).not.toContain(notice);
  });
});

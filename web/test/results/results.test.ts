// The dashboard's clip results: the rows of a loaded result, the Smart Timing checks, the path
// rules, and the clip actions against a fake host (confirmations, refusals, the busy rule).
import { describe, expect, it } from "vitest";
import { installFakeHost, Refusal, type Answer } from "../fakeHost";
import { invoke } from "../../host";
import {
  clipKey,
  clipTitle,
  normaliseOpenPath,
  parentFolder,
  renderBadge,
  replaceJobRows,
  rowsFromLoadedResults,
  timingRefusal,
  TIMING_OUT_OF_RANGE,
  TIMING_UNCHANGED,
  type ClipRow,
} from "../../common/clipRows";
import { ResultsActions } from "../../common/results/resultsActions";
import type { ConfirmQuestion } from "../../common/results/resultsPanelState";
import type { PendingCommandName } from "../../host/commands";
import { UNCONFIRMED_OPEN } from "../../common/results/openLocation";

const row = (overrides: Partial<ClipRow> = {}): ClipRow => ({
  job_id: "job_1",
  clip: 2,
  total_clips: 3,
  stage: "completed",
  progress: 100,
  message: "Ready",
  job_label: "Talk",
  job_metadata_path: "/out/r/metadata.json",
  job_output_dir: "/out/r",
  path: "/out/r/clip_02.mp4",
  start: 20,
  end: 40,
  peak: 30,
  review_status: "pending",
  ...overrides,
});

describe("rows of a loaded result", () => {
  const answer = {
    metadata_path: "/out/r/metadata.json",
    output_dir: "/out/r",
    source_metadata: { duration: 120, width: 1920, height: 1080 },
    clips: [{ clip: 1, path: "/out/r/a.mp4" }, { clip: 2, path: "/out/r/b.mp4" }, "not a clip"],
  };

  it("names the job 'restored:' + metadata path without a job id, and takes the record's label without a title", () => {
    const loaded = rowsFromLoadedResults(answer, "From history");
    expect(loaded.jobId).toBe("restored:/out/r/metadata.json");
    expect(loaded.rows).toHaveLength(2);
    expect(loaded.rows[1]).toMatchObject({
      clip: 2,
      stage: "completed",
      progress: 100,
      message: "Ready",
      total_clips: 2,
      job_label: "From history",
      job_metadata_path: "/out/r/metadata.json",
      job_output_dir: "/out/r",
    });
    expect(loaded.sourceDuration).toBe(120);
    expect(loaded.sourceQuality).toEqual({ width: 1920, height: 1080, quality: "source" });
    expect(rowsFromLoadedResults({ ...answer, job_id: "j9", title: "Named" }, "x")).toMatchObject({ jobId: "j9", title: "Named" });
  });

  it("replaces, not duplicates, the rows of a job loaded twice, in place", () => {
    const loaded = rowsFromLoadedResults(answer, "L");
    const other = row({ job_id: "other", clip: 1 });
    const once = replaceJobRows([other], loaded.jobId, loaded.rows);
    const twice = replaceJobRows([...once, row({ job_id: "last", clip: 1 })], loaded.jobId, loaded.rows);
    expect(twice.map(clipKey)).toEqual(["other:1", `${loaded.jobId}:1`, `${loaded.jobId}:2`, "last:1"]);
  });

  it("titles a clip with its two-digit number and the job label, else the current title, else a placeholder", () => {
    expect(clipTitle(row(), "Now")).toBe("02 - Talk");
    expect(clipTitle(row({ job_label: "" }), "Now")).toBe("02 - Now");
    expect(clipTitle(row({ job_label: "", clip: 11 }), "")).toBe("11 - Menyiapkan judul...");
  });

  it("labels the render badge in words by the graphics card's part, none for a processor render, and lists the back-ends in its tooltip", () => {
    const backends = {
      decode: "nvdec",
      compose: "cuda",
      overlay: "none",
      subtitle: "libass",
      encode: "nvenc",
      cpu_stages: ["ass", "mux"],
      fallback_reason: "vram",
    };
    expect(renderBadge(row({ render_encoder: "h264_nvenc", render_pipeline: "gpu_native", render_backends: backends }))).toEqual({
      label: "GPU",
      tooltip: "Decode: nvdec · Compose: cuda · Subtitle: libass · Encode: nvenc · Tahap CPU: ass, mux · Fallback: vram",
    });
    expect(renderBadge(row({ render_encoder: "libx264" }))).toBeNull();
    expect(renderBadge(row({ render_encoder: "x", render_pipeline: "gpu_hybrid" }))?.label).toBe("GPU + CPU");
    expect(renderBadge(row({ render_encoder: "h264_vaapi", render_hardware: true }))).toEqual({
      label: "Encode GPU",
      tooltip: "Dirender dengan h264_vaapi",
    });
    expect(renderBadge(row({ render_encoder: "x", stage: "rendering" }))).toBeNull();
  });
});

describe("Smart Timing checks", () => {
  it.each([
    ["26 s to 31 s around a peak at 30 s renders", { start: 26, end: 31 }, {}, 0, null],
    ["28 s to 31 s is too short", { start: 28, end: 31 }, {}, 0, TIMING_OUT_OF_RANGE],
    ["a range that misses the peak", { start: 31, end: 40 }, {}, 0, TIMING_OUT_OF_RANGE],
    ["an unchanged draft", { start: 20, end: 40 }, {}, 0, TIMING_UNCHANGED],
    ["an unchanged draft with force", { start: 20, end: 40 }, { force: true }, 0, null],
    ["an end past the known source duration", { start: 26, end: 45 }, {}, 44, TIMING_OUT_OF_RANGE],
    ["an end past the old end without a source duration", { start: 26, end: 60 }, {}, 0, null],
    ["a reset skips the range check", { start: 28, end: 31 }, { reset: true }, 0, null],
    ["longer than 480 s", { start: 0, end: 481 }, {}, 0, TIMING_OUT_OF_RANGE],
  ])("%s", (_name, draft, flags, sourceDuration, expected) => {
    expect(timingRefusal(row(), draft, { reset: false, force: false, sourceDuration, ...flags })).toBe(expected);
  });

  it("needs a metadata path and a draft", () => {
    expect(
      timingRefusal(row({ job_metadata_path: undefined }), { start: 1, end: 9 }, { reset: false, force: false, sourceDuration: 0 }),
    ).toBe("Metadata Smart Timing belum siap.");
    expect(timingRefusal(row(), undefined, { reset: true, force: false, sourceDuration: 0 })).toBe("Metadata Smart Timing belum siap.");
  });
});

describe("location rules", () => {
  it.each([
    ["\\\\?\\C:\\Videos\\a.mp4", "C:\\Videos\\a.mp4", "C:\\Videos"],
    ["\\\\?\\UNC\\server\\share\\a.mp4", "\\\\server\\share\\a.mp4", "\\\\server\\share"],
    ["  /home/u/out/clip.mp4 ", "/home/u/out/clip.mp4", "/home/u/out"],
    ["C:\\a.mp4", "C:\\a.mp4", "C:\\"],
    ["/home/u/out/", "/home/u/out/", "/home/u"],
    ["/a.mp4", "/a.mp4", "/"],
  ])("%s", (raw, normalised, parent) => {
    expect(normaliseOpenPath(raw)).toBe(normalised);
    expect(parentFolder(normalised)).toBe(parent);
  });
});

function setup(
  answers: Record<string, Answer>,
  options: {
    confirm?: boolean;
    landed?: PendingCommandName[];
    rows?: ClipRow[];
    openers?: Partial<Record<"reveal" | "open", (path: string) => Promise<void>>>;
  } = {},
) {
  const host = installFakeHost({ answers, landed: options.landed ?? [] });
  let rows = options.rows ?? [row()];
  const drafts: Record<string, { start: number; end: number }> = { "job_1:2": { start: 20, end: 40 } };
  const notices: string[] = [];
  const errors: (string | null)[] = [];
  const questions: ConfirmQuestion[] = [];
  const corrections: unknown[] = [];
  const opened: string[] = [];
  let shownDashboard = 0;
  const actions = new ResultsActions({
    invoke,
    rows: () => rows,
    updateRows: (update) => (rows = update(rows)),
    draft: (key) => drafts[key],
    setDraft: (key, draft) => {
      if (key === null) for (const k of Object.keys(drafts)) delete drafts[k];
      else if (draft) drafts[key] = draft;
    },
    showNotice: (text) => notices.push(text),
    showError: (text) => errors.push(text),
    confirm: async (question) => {
      questions.push(question);
      return options.confirm ?? true;
    },
    recordCorrection: (fields) => corrections.push(fields),
    reveal: options.openers?.reveal ?? (async (path) => void opened.push(`reveal ${path}`)),
    open: options.openers?.open ?? (async (path) => void opened.push(`open ${path}`)),
    renderOutputDir: () => "/chosen",
    showDashboard: () => (shownDashboard += 1),
    hostHas: () => true,
  });
  return { host, actions, rows: () => rows, drafts, notices, errors, questions, corrections, opened, shownDashboard: () => shownDashboard };
}

describe("clip actions", () => {
  it("a rejection asks first; declining sends nothing and records no correction", async () => {
    const t = setup({ update_clip_review: () => ({}) }, { confirm: false });
    await t.actions.reviewClip(row(), "rejected");
    expect(t.questions.map((q) => q.title)).toEqual(["Hapus Clip 2 dari hasil? Tindakan ini tidak dapat dibatalkan."]);
    expect(t.host.callsOf("update_clip_review")).toEqual([]);
    expect(t.corrections).toEqual([]);
  });

  it("a confirmed rejection sends the review, keeps the row's job fields, stops playing and says the file is gone", async () => {
    const t = setup({ update_clip_review: () => ({ review_status: "rejected", path: null, job_id: "elsewhere" }) });
    t.actions.togglePlaying(row());
    await t.actions.reviewClip(row(), "rejected");
    expect(t.host.callsOf("update_clip_review")).toEqual([
      { metadataPath: "/out/r/metadata.json", clipIndex: 2, status: "rejected", renderOutputDir: "/out/r" },
    ]);
    expect(t.rows()[0]).toMatchObject({ job_id: "job_1", review_status: "rejected", path: null, job_label: "Talk" });
    expect(t.actions.getState()).toMatchObject({ playingKey: null, busyKey: null });
    expect(t.notices).toEqual(["Clip 2 ditolak dan file hasil dihapus."]);
    expect(t.corrections).toMatchObject([
      { type: "reject_clip", automatic: "pending", corrected: "rejected", evidence: "score ? · quality ?" },
    ]);
  });

  it("a host refusal is shown with the action's prefix and leaves the row as it was", async () => {
    const t = setup({ update_clip_review: () => new Refusal("Metadata hilang.") });
    await t.actions.reviewClip(row(), "approved");
    expect(t.errors.at(-1)).toBe("Review clip gagal: Metadata hilang.");
    expect(t.rows()[0]).toEqual(row());
    expect(t.actions.getState().busyKey).toBeNull();
  });

  it("a review without metadata and a timing refusal send nothing", async () => {
    const t = setup({});
    await t.actions.reviewClip(row({ job_metadata_path: undefined }), "approved");
    t.drafts["job_1:2"] = { start: 28, end: 31 };
    await t.actions.applyTiming(row(), false, false);
    expect(t.errors).toEqual(["Metadata review belum siap.", TIMING_OUT_OF_RANGE]);
    expect(t.host.calls.filter((c) => !c.command.startsWith("plugin:"))).toEqual([]);
  });

  it("a timing change re-renders, records the correction, takes the answer and plays the new file", async () => {
    const t = setup({ adjust_clip_timing: () => ({ path: "/out/r/clip_02_v2.mp4", start: 26, end: 31 }) });
    t.drafts["job_1:2"] = { start: 26, end: 31 };
    let busyDuring: string | null = null;
    t.host.answer("adjust_clip_timing", () => {
      busyDuring = t.actions.getState().busyKey;
      return { path: "/out/r/clip_02_v2.mp4", start: 26, end: 31 };
    });
    await t.actions.applyTiming(row(), false, false);
    expect(busyDuring).toBe("job_1:2");
    expect(t.host.callsOf("adjust_clip_timing")).toEqual([
      {
        metadataPath: "/out/r/metadata.json",
        clipIndex: 2,
        start: 26,
        end: 31,
        reset: false,
        forceRerender: false,
        renderOutputDir: "/out/r",
      },
    ]);
    expect(t.rows()[0]).toMatchObject({
      path: "/out/r/clip_02_v2.mp4",
      start: 26,
      end: 31,
      message: "Timing adjusted",
      review_status: "pending",
    });
    expect(t.actions.getState().playingKey).toBe("job_1:2");
    expect(t.notices).toEqual(["Clip 2 dirender ulang (26.0–31.0s): clip_02_v2.mp4"]);
    expect(t.corrections).toMatchObject([{ type: "clip_boundary", range: { start: 26, end: 31 }, automatic: { start: 20, end: 40 } }]);
  });

  it("loads a result: rows replace the job's, drafts clear, the first clip is selected and the dashboard shows", async () => {
    const answer = {
      metadata_path: "/out/r/metadata.json",
      output_dir: "/out/r",
      title: "Talk",
      clips: [{ clip: 1, path: "/out/r/a.mp4" }],
    };
    const t = setup({ load_clip_results: () => answer }, { rows: [] });
    await t.actions.loadResults({ metadataPath: "/out/r/metadata.json", label: "x" });
    await t.actions.loadResults({ metadataPath: "/out/r/metadata.json", label: "x" });
    expect(t.host.callsOf("load_clip_results")[0]).toEqual({ metadataPath: "/out/r/metadata.json", renderOutputDir: "/chosen" });
    expect(t.rows().map(clipKey)).toEqual(["restored:/out/r/metadata.json:1"]);
    expect(t.drafts).toEqual({});
    expect(t.actions.getState()).toMatchObject({
      selectedKey: "restored:/out/r/metadata.json:1",
      currentOutputDir: "/out/r",
      loadingPath: null,
    });
    expect(t.notices.at(-1)).toBe("1 klip dari Talk dimuat kembali.");
    expect(t.shownDashboard()).toBe(2);
  });

  it("a result whose folder was deleted on disk reports the host's refusal", async () => {
    const t = setup({ load_clip_results: () => new Refusal("File metadata tidak ditemukan.") });
    await t.actions.loadResults({ metadataPath: "/gone/metadata.json" });
    expect(t.errors.at(-1)).toBe("Hasil clip tidak dapat dibuka kembali: File metadata tidak ditemukan.");
    await t.actions.loadResults({});
    expect(t.errors.at(-1)).toBe("Metadata hasil belum tersedia.");
  });

  it("removing a row touches no file and clears its selection and playing", () => {
    const t = setup({});
    t.actions.togglePlaying(row());
    t.actions.toggleDetails(row());
    t.actions.removeRow(row());
    expect(t.rows()).toEqual([]);
    expect(t.actions.getState()).toMatchObject({ playingKey: null, selectedKey: null });
    expect(t.host.calls).toEqual([]);
  });

  it("revealing a file falls back to the host's opener, then to the parent folder", async () => {
    const failing = async () => {
      throw "no file manager";
    };
    // The shell reveals: done.
    const direct = setup({});
    await direct.actions.openPath("\\\\?\\C:\\Videos\\a.mp4", true);
    expect(direct.opened).toEqual(["reveal C:\\Videos\\a.mp4"]);

    // Shell and host fail: the parent folder opens, with the notice.
    const opened: string[] = [];
    const t = setup(
      { open_desktop_path: () => new Refusal("Lokasi tidak tersedia.") },
      { openers: { reveal: failing, open: async (path) => void opened.push(path) } },
    );
    await t.actions.openPath("\\\\?\\C:\\Videos\\a.mp4", true);
    expect(t.host.callsOf("open_desktop_path")).toEqual([{ path: "C:\\Videos\\a.mp4", reveal: true }]);
    expect(opened).toEqual(["C:\\Videos"]);
    expect(t.notices).toEqual(["Folder dibuka. File tidak dapat dipilih otomatis."]);

    // The host's opener only starts: without a file manager nothing may come, so the path is shown.
    const started = setup({ open_desktop_path: null }, { openers: { open: failing } });
    await started.actions.openPath("/out/r", false);
    expect(started.notices).toEqual([`${UNCONFIRMED_OPEN} /out/r`]);

    // Opening a folder that nothing can open names the first failure.
    const none = setup({ open_desktop_path: () => new Refusal("x") }, { openers: { open: failing } });
    await none.actions.openPath("/out/r", false);
    expect(none.errors.at(-1)).toBe("Lokasi tidak dapat dibuka: no file manager");
    await none.actions.openPath("   ", false);
    expect(none.errors.at(-1)).toBe("Lokasi belum tersedia.");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { harness, makeItem, sequence } from "../../dashboard/helpers";
import { errorText, formatBytes } from "../../../common/format";
import { formatClipTime, formatPlainDuration, formatRemaining, formatSpeed, stageLabel } from "../../../common/queue/formats";
import { initialProgress, jobEstimate, queueEstimate, stageEstimateFrom } from "../../../common/queue/progressModel";
import { fitToBytes, notificationArgs, utf8Length } from "../../../common/queue/notificationText";
import type { HistoryRecord } from "../../../common/queue/workerEventTypes";
import { isFinalEvent, type WorkerEvent } from "../../../common/queue/types";
import recordedJob from "./recordedLocalJob.json";

const RECORDED_JOB = recordedJob as WorkerEvent[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe("formats", () => {
  it.each([
    [formatRemaining(59.4), "~59 detik lagi"],
    [formatRemaining(0.2), "~1 detik lagi"],
    [formatRemaining(5400), "~1 jam 30 menit lagi"],
    [formatRemaining(7200), "~2 jam lagi"],
    [formatRemaining(7170), "~2 jam lagi"],
    [formatRemaining(3590), "~1 jam lagi"],
    [formatPlainDuration(600), "10 menit"],
    [formatBytes(1_610_612_736), "1.50 GB"],
    [formatBytes(1_572_864), "1.5 MB"],
    [formatBytes(1536), "2 KB"],
    [formatBytes(312 * 1024 ** 3), "312.00 GB"],
    [errorText("Lokasi tidak tersedia."), "Lokasi tidak tersedia."],
    [errorText(new Error("boom")), "boom"],
    [errorText(null), ""],
    [errorText({ code: "x" }), '{"code":"x"}'],
    [formatSpeed(2 * 1024 * 1024), "2.0 MB/s"],
    [formatSpeed(1000), "1 KB/s"],
    [formatClipTime(65.4), "1:05"],
    [formatClipTime(59.6), "1:00"],
    [stageLabel("downloading", true), "Import file lokal"],
    [stageLabel("some_new_stage"), "some_new_stage"],
  ])("%s", (actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe("estimates", () => {
  it("estimates a stage from its samples", () => {
    const s = (at: number, progress: number) => ({ at: at * 1000, progress });
    expect(stageEstimateFrom([s(0, 10), s(10, 20), s(20, 30)])).toBe(70);
    expect(stageEstimateFrom([s(0, 10), s(10, 20)])).toBeNull();
    expect(stageEstimateFrom([s(0, 1), s(10, 3), s(20, 5)])).toBeNull();
    expect(stageEstimateFrom([s(0, 50), s(10, 50), s(20, 50)])).toBeNull();
  });

  it("adds the mean of known averages for stages without one", () => {
    const state = {
      ...initialProgress(),
      stage: "transcribing",
      stageEstimate: 140,
      stageDurations: { detecting_faces: { total: 120, count: 2 }, rendering: { total: 30, count: 1 } },
      jobDurations: { total: 1000, count: 2 },
    };
    // Remaining: detecting_faces 60, selecting_clips 45, cropping 45, subtitling 45, rendering 30, saving 45.
    expect(jobEstimate(state, true)).toBe(140 + 60 + 45 * 4 + 30);
    expect(jobEstimate(state, false)).toBeNull();
    expect(queueEstimate(state, true, 2)).toBe(410 + 2 * 500);
    expect(queueEstimate({ ...state, stageEstimate: null }, true, 1)).toBe(500 + 500);
    // Nothing runs: only the waiting items count, and with none there is no estimate at all.
    expect(queueEstimate(state, false, 2)).toBe(2 * 500);
    expect(queueEstimate(state, false, 0)).toBeNull();
  });
});

describe("notification texts", () => {
  it("shortens on a character boundary to the host's byte limits", () => {
    const message = "Video gagal: " + "é".repeat(300);
    const fitted = notificationArgs("Tarvoni", message);
    expect(utf8Length(fitted.message)).toBeLessThanOrEqual(240);
    expect(fitted.message.endsWith("…")).toBe(true);
    expect(fitted.message).not.toContain("\ufffd");
    expect(fitToBytes("😀".repeat(30), 80)).toBe("😀".repeat(19) + "…");
    expect(fitToBytes("short", 240)).toBe("short");
  });

  it("still sends a failure whose message is longer than the limit", async () => {
    const h = await harness({ start_local_job: "job_1" }, [makeItem("a")]);
    h.store.engine.runQueue();
    await h.tick(0);
    h.emit({ type: "job_failed", job_id: "job_1", message: "Traceback: " + "x".repeat(500) });
    await h.tick(0);
    const [sent] = h.host.callsOf("show_system_notification");
    expect(String(sent.message)).toMatch(/^a gagal: Traceback: x+…$/);
    expect(utf8Length(String(sent.message))).toBeLessThanOrEqual(240);
  });
});

describe("worker event reducer over a recorded job", () => {
  it("follows stages, clip rows, estimates and ignores a repeated final event", async () => {
    const history: HistoryRecord[] = [];
    const h = await harness({ start_local_job: "job_1" }, [makeItem("a", { label: "a.mp4" })], {
      onHistory: (record) => history.push(record),
    });
    h.store.engine.runQueue();
    await h.tick(0);
    const at = (ms: number, payload: Record<string, unknown>) => {
      vi.setSystemTime(ms);
      h.emit({ job_id: "job_1", ...payload });
    };
    at(0, { type: "job_progress", stage: "validating_url", progress: 0 });
    at(1000, {
      type: "source_ready",
      source_path: "/cache/src.mp4",
      source_width: 1920,
      source_height: 1080,
      title: "Talk",
      temporary: false,
      duration: 600,
    });
    at(2000, { type: "job_progress", stage: "transcribing", progress: 10, message: "Transkripsi 10%" });
    at(12_000, { type: "job_progress", stage: "transcribing", progress: 20 });
    at(22_000, { type: "job_progress", stage: "transcribing", progress: 30 });
    let view = h.store.getSnapshot().view;
    expect(view.progress.stageEstimate).toBe(70);
    expect(view.progress.stageDurations.validating_url).toEqual({ total: 2, count: 1 });
    expect(view.progress.sourceQuality).toEqual({ width: 1920, height: 1080, quality: "source" });
    expect(view.progress.sourceLocation).toEqual({ path: "/cache/src.mp4", temporary: false, available: true });
    expect(h.store.engine.item("a")).toMatchObject({ label: "Talk", sourcePath: "/cache/src.mp4", sourceHeight: 1080, progress: 33 });

    at(23_000, { type: "activity", message: "Memilih momen" });
    at(23_100, { type: "activity", message: "Memilih momen" });
    at(23_200, { type: "warning" });
    at(24_000, { type: "clip_progress", clip: 3, total_clips: 5, stage: "rendering", progress: 40 });
    at(25_000, { type: "clip_ready", clip: 3, path: "/out/c3.mp4", start: 10, end: 40, score: 8 });
    at(25_500, { type: "clip_failed", clip: 1, message: "encoder" });
    at(26_000, { type: "metadata_ready", metadata_path: "/out/metadata.json" });
    view = h.store.getSnapshot().view;
    expect(view.progress.activityLines.slice(-2)).toEqual(["Memilih momen", "Fallback aktif."]);
    expect(view.clipRows.map((r) => [r.clip, r.stage, r.message])).toEqual([
      [1, "failed", "Failed"],
      [2, "waiting", "Menunggu"],
      [3, "completed", "Ready"],
      [4, "waiting", "Menunggu"],
      [5, "waiting", "Menunggu"],
    ]);
    expect(view.clipRows[2]).toMatchObject({
      job_label: "Talk",
      review_status: "pending",
      score: 8,
      job_metadata_path: "/out/metadata.json",
    });
    expect(h.store.getSnapshot().timingDrafts["job_1:3"]).toEqual({ start: 10, end: 40 });

    const done = { type: "job_completed", output_dir: "/out", metadata_path: "/out/metadata.json" };
    at(30_000, done);
    await h.tick(0);
    at(31_000, done);
    await h.tick(0);
    view = h.store.getSnapshot().view;
    expect(view.progress.jobProgress).toBe(100);
    expect(view.progress.resultFolder).toBe("/out");
    expect(view.clipRows.every((r) => r.job_output_dir === "/out")).toBe(true);
    expect(view.progress.jobDurations.count).toBe(1);
    expect(h.store.engine.item("a")).toMatchObject({ status: "completed", outputDir: "/out", metadataPath: "/out/metadata.json" });
    expect(history).toHaveLength(1);
    expect(history[0]).toMatchObject({ label: "Talk", status: "completed", kind: "clip" });
    expect(h.host.callsOf("show_system_notification")).toEqual([{ title: "Tarvoni", message: "Talk selesai diproses." }]);
  });

  it("applies a job's events that arrive before the start's answer to its item, history and highlight", async () => {
    // The worker is quicker than the answers: each job's events reach the page first.
    const history: HistoryRecord[] = [];
    const h = await harness({}, [makeItem("a", { label: "a.mp4", options: { ...makeItem("a").options, highlight_reel_enabled: true } })], {
      onHistory: (record) => history.push(record),
    });
    h.host.answer("start_local_job", () => {
      h.emit({ type: "source_ready", job_id: "job_1", source_path: "/cache/a.mp4", title: "Talk" });
      h.emit({ type: "job_progress", job_id: "job_1", stage: "rendering", progress: 40 });
      h.emit({ type: "job_completed", job_id: "job_1", output_dir: "/out", metadata_path: "/out/metadata.json" });
      return "job_1";
    });
    h.host.answer("start_highlight_reel", () => {
      h.emit({ type: "job_progress", job_id: "hl_1", stage: "rendering", progress: 50 });
      h.emit({ type: "job_completed", job_id: "hl_1", path: "/out/highlight.mp4", duration: 95 });
      return "hl_1";
    });
    h.store.engine.runQueue();
    await h.tick(0);
    await h.tick(0);
    expect(h.store.engine.item("a")).toMatchObject({
      status: "completed",
      label: "Talk",
      sourcePath: "/cache/a.mp4",
      outputDir: "/out",
      highlightStatus: "completed",
      highlightPath: "/out/highlight.mp4",
      highlightDuration: 95,
    });
    expect(history).toEqual([expect.objectContaining({ label: "Talk", status: "completed", outputDir: "/out" })]);
    expect(h.host.callsOf("show_system_notification")).toEqual([
      { title: "Tarvoni", message: "Talk selesai diproses." },
      { title: "Tarvoni", message: "Talk selesai diproses." },
    ]);
    expect(h.store.getSnapshot().engine.busy).toBe(false);
  });

  it("shows one figure that never runs backwards over the stages of a real job", async () => {
    // Recorded from the real worker: a local 12 s video, one clip (its "clip_progress" events
    // carry the clip's own stage and percent between the job's).
    const h = await harness({ start_local_job: "job_1" }, [makeItem("a", { label: "talk.mp4" })]);
    h.store.engine.runQueue();
    await h.tick(0);
    const items: number[] = [];
    const header: number[] = [];
    for (const event of RECORDED_JOB) {
      if (isFinalEvent(event)) break;
      h.emit({ ...event, job_id: "job_1" });
      items.push(h.store.engine.item("a")!.progress);
      header.push(h.store.getSnapshot().view.progress.jobProgress);
    }
    // The card, the lane and the header show one figure for the job at every moment.
    expect(items).toEqual(header);
    for (const figures of [items, header]) {
      figures.forEach((value, i) => expect(value).toBeGreaterThanOrEqual(i === 0 ? 0 : figures[i - 1]));
      // Each stage adds its share: the figure is well on its way before the render begins.
      expect(Math.max(...figures)).toBe(100);
    }
    expect(header[RECORDED_JOB.findIndex((e) => e.type === "job_progress" && e.stage === "selecting_clips" && e.progress === 100)]).toBe(
      67,
    );
    // A cancelled end (its event carries progress 0) keeps what was reached.
    h.emit({ type: "job_cancelled", job_id: "job_1", stage: "cancelled", progress: 0 });
    expect(h.store.getSnapshot().view.progress.jobProgress).toBe(100);
  });

  it("takes a cancelled job's tiles off the final clips, keeping another job's", async () => {
    const h = await harness({ start_local_job: sequence("job_1", "job_2") }, [makeItem("a", { label: "talk.mp4" })]);
    h.store.engine.runQueue();
    await h.tick(0);
    h.emit({ type: "clip_ready", job_id: "job_0", clip: 1, total_clips: 1, path: "/out/old/clip_01.mp4" });
    h.emit({ type: "clip_progress", job_id: "job_1", clip: 1, total_clips: 5, stage: "rendering", progress: 40 });
    h.emit({ type: "clip_ready", job_id: "job_1", clip: 1, total_clips: 5, path: "/out/.partial/clip_01.mp4" });
    h.emit({ type: "clip_progress", job_id: "job_1", clip: 2, total_clips: 5, stage: "rendering", progress: 83 });
    expect(h.store.getSnapshot().view.clipRows.filter((row) => row.job_id === "job_1")).toHaveLength(5);
    h.emit({ type: "job_cancelled", job_id: "job_1", stage: "cancelled", progress: 0 });
    await h.tick(0);
    expect(h.store.getSnapshot().view.clipRows.map((row) => `${row.job_id}:${row.clip}`)).toEqual(["job_0:1"]);
    expect(h.store.engine.item("a")?.status).toBe("cancelled");
  });

  it("keeps a real job's warnings and clip scores with its item; the next job starts anew", async () => {
    const h = await harness({ start_local_job: sequence("job_1", "job_2") }, [makeItem("a", { label: "talk.mp4" })]);
    h.store.engine.runQueue();
    await h.tick(0);
    for (const event of RECORDED_JOB) h.emit({ ...event, job_id: "job_1" });
    await h.tick(0);
    expect(h.store.engine.item("a")).toMatchObject({
      status: "completed",
      warnings: ["Subtitle membutuhkan layanan AI untuk transkripsi; klip dibuat tanpa subtitle."],
      clipsReady: 1,
      clipsScored: 1,
    });

    // The same file again, silent this time: the old warning goes, the clip scores 0.
    h.store.engine.retryQueueItem("a");
    h.store.engine.updateItem("a", { status: "waiting" });
    h.store.engine.runQueue();
    await h.tick(0);
    const silent = "Video tidak bersuara; klip disebar merata di sepanjang video.";
    for (const event of RECORDED_JOB) {
      if (event.type === "warning") h.emit({ ...event, job_id: "job_2", message: silent });
      else if (event.type === "clip_ready") {
        h.emit({ ...event, job_id: "job_2", score: 0 });
        h.emit({ ...event, job_id: "job_2", score: 0 }); // a repeated line counts once
      } else h.emit({ ...event, job_id: "job_2" });
    }
    await h.tick(0);
    expect(h.store.engine.item("a")).toMatchObject({ status: "completed", warnings: [silent], clipsReady: 1, clipsScored: 0 });
  });

  it("updates the running download of a resume key from prefetch_progress", async () => {
    let finish: (() => void) | null = null;
    const h = await harness(
      { get_disk_free_bytes: 50 * 1024 ** 3, prefetch_source: () => new Promise<null>((r) => (finish = () => r(null))) },
      [makeItem("u", { source: "url" })],
    );
    h.store.engine.runQueue();
    await h.tick(0);
    const key = h.store.engine.item("u")!.resumeKey;
    h.emit({ type: "prefetch_progress", job_id: key, progress: 140, speed_bps: 2048, downloaded_bytes: 10, total_bytes: 100, eta: 9 });
    expect(h.store.getSnapshot().engine.prefetch.u).toMatchObject({ progress: 100, speed: 2048, downloaded: 10, total: 100, eta: 9 });
    h.emit({ type: "prefetch_progress", job_id: "src-other", progress: 5 });
    expect(h.store.getSnapshot().engine.prefetch.u.progress).toBe(100);
    finish!();
  });
});

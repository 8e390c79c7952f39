// The manager's events, type by type: what each does to the watched streams, the parties and
// candidates, the warnings, the status lines and the live monitor store; and the types ignored.
import { beforeEach, describe, expect, it } from "vitest";
import { emptyModel, intakeMergeProgress, intakeMultistreamEvent, type MultistreamModel } from "../../multistream/eventIntake";
import { LiveMonitorStore } from "../../multistream/liveMonitorStore";
import type { StreamSession } from "../../multistream/sessions";
import { isolatedName } from "../../common/textParts";

const JPEG = "data:image/jpeg;base64,AAAA";

const stream = (fields: Partial<StreamSession> = {}): StreamSession => ({
  stream_id: "s1",
  url: "https://www.twitch.tv/one",
  mode: "auto",
  status: "live",
  highlights: 2,
  activity: "Memantau",
  error: "lama",
  ...fields,
});

function model(fields: Partial<MultistreamModel> = {}): MultistreamModel {
  return {
    ...emptyModel([stream(), stream({ stream_id: "s2", url: "https://youtu.be/V2" })]),
    parties: [{ party_id: "p1", name: "Tim" }],
    candidates: [
      { candidate_id: "c1", party_id: "p1", title: "Momen", status: "ready" },
      { candidate_id: "c2", party_id: "p2", title: "Lain", status: "ready" },
    ],
    ...fields,
  };
}

let monitor: LiveMonitorStore;
let redraws: number;
beforeEach(() => {
  monitor = new LiveMonitorStore();
  redraws = 0;
  monitor.subscribe(() => redraws++);
});

const run = (event: unknown, start = model()) => intakeMultistreamEvent(start, event, monitor);
const sessionOf = (result: { model: MultistreamModel }, id = "s1") => result.model.sessions.find((s) => s.stream_id === id);

describe("manager event intake", () => {
  it("stream_added adds an unknown stream with an address; an update without one is dropped", () => {
    const added = run({ type: "stream_added", stream_id: "s3", url: "https://www.tiktok.com/@x/live" });
    expect(sessionOf(added, "s3")).toEqual({
      stream_id: "s3",
      url: "https://www.tiktok.com/@x/live",
      mode: "auto",
      status: "connecting",
      highlights: 0,
    });
    const dropped = run({ type: "stream_update", stream_id: "s9", status: "live" });
    expect(dropped.model.sessions).toHaveLength(2);
    expect(run({ type: "stream_update", url: "https://x" }).model.sessions).toHaveLength(2);
  });

  it("stream_update merges fields: null error clears, absent error keeps, timing joins the activity", () => {
    const cleared = sessionOf(
      run({ type: "stream_update", stream_id: "s1", error: null, activity: "Analisis", timing_status: "waiting_for_end" }),
    );
    expect(cleared).toMatchObject({
      error: null,
      activity: "Analisis · Timing waiting for end",
      timing_status: "waiting_for_end",
      highlights: 2,
    });
    const kept = sessionOf(run({ type: "stream_update", stream_id: "s1", title: "Judul", highlights: 3, smart_layout: null }));
    expect(kept).toMatchObject({ error: "lama", activity: "Memantau", title: "Judul", highlights: 3, smart_layout: null });
  });

  it("stream_update sets the picture (JPEG only) and the chat (last 30 messages)", () => {
    const messages = Array.from({ length: 45 }, (_, i) => ({ author: "a", text: `m${i}`, time: i }));
    run({
      type: "stream_update",
      stream_id: "s1",
      live_preview: { image: JPEG, captured_at: 5 },
      live_chat: { connected: true, messages },
    });
    run({ type: "stream_update", stream_id: "s2", live_preview: { image: "data:image/png;base64,AAAA", captured_at: 5 } });
    expect(monitor.getState().previews).toEqual({ s1: { image: JPEG, captured_at: 5 } });
    expect(monitor.getState().chats.s1.messages.map((m) => m.text)).toEqual(messages.slice(15).map((m) => m.text));
  });

  it("detection sets the last score and the statistics", () => {
    const result = run({ type: "detection", stream_id: "s2", score: 71.5, detection_stats: { analyzed: 4 } });
    expect(sessionOf(result, "s2")).toMatchObject({ last_score: 71.5, detection_stats: { analyzed: 4 } });
  });

  it("stream_removed drops the stream and its picture", () => {
    monitor.setPreview("s1", { image: JPEG, captured_at: 1 });
    const result = run({ type: "stream_removed", stream_id: "s1" });
    expect(result.model.sessions.map((s) => s.stream_id)).toEqual(["s2"]);
    expect(monitor.getState().previews).toEqual({});
  });

  it("stream_inactive ends the stream as finished or failed, with a log line, so its address may be started again", () => {
    monitor.setPreview("s1", { image: JPEG, captured_at: 1 });
    const ended = run({ type: "stream_inactive", stream_id: "s1", status: "finished", message: "Livestream selesai." });
    expect(sessionOf(ended)).toMatchObject({ status: "finished", activity: "Livestream selesai.", error: "lama" });
    expect(ended.logLine).toBe("Livestream selesai: https://www.twitch.tv/one");
    const bare = run({ type: "stream_inactive", stream_id: "s1", error: "yt-dlp tidak ditemukan" });
    expect(sessionOf(bare)).toMatchObject({ status: "finished", error: "yt-dlp tidak ditemukan" });
    // A failure's line says why: the plain sentence of a known outside failure, else the manager's message.
    const offline = "ERROR: [youtube] V2: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in name resolution>";
    const unreachable = run({
      type: "stream_inactive",
      stream_id: "s1",
      status: "failed",
      message: "Livestream tidak dapat dibuka: tidak ada data siaran yang diterima.",
      error: offline,
    });
    expect(sessionOf(unreachable)).toMatchObject({
      status: "failed",
      activity: "Livestream tidak dapat dibuka: tidak ada data siaran yang diterima.",
      error: offline,
    });
    expect(unreachable.logLine).toBe(
      "Livestream gagal: https://www.twitch.tv/one — Tidak ada koneksi internet, atau situsnya tidak dapat dihubungi. Periksa jaringan, lalu coba lagi.",
    );
    const unknown = run(
      { type: "stream_inactive", stream_id: "s1", status: "failed", error: "yt-dlp berhenti tanpa mengirim data siaran (exit code: 0)." },
      model({ sessions: [stream({ title: "Judul" })] }),
    );
    expect(sessionOf(unknown)).toMatchObject({ status: "failed", activity: "Livestream tidak dapat dibuka." });
    expect(unknown.logLine).toBe("Livestream gagal: Judul — Livestream tidak dapat dibuka.");
    expect(run({ type: "stream_inactive", stream_id: "s9", status: "failed" }).logLine).toBeUndefined();
    expect(monitor.getState().previews.s1).toBeDefined();
  });

  it("manager_stopped stops every stream, clears load and pause state and keeps the pictures", () => {
    monitor.setResources({ cpu: 10 });
    monitor.setDetection({ paused_all: true });
    monitor.setPreview("s1", { image: JPEG, captured_at: 1 });
    const result = run({ type: "manager_stopped", message: "Multi-Stream manager berhenti." });
    expect(result.model.sessions.map((s) => [s.status, s.activity])).toEqual([
      ["stopped", "Multi-Stream manager berhenti."],
      ["stopped", "Multi-Stream manager berhenti."],
    ]);
    expect(monitor.getState()).toMatchObject({ resources: null, detection: { pausedAll: false, pausedStreams: [] } });
    expect(monitor.getState().previews.s1).toBeDefined();
  });

  it("manager_stopped leaves a stream that had already ended or failed as it was", () => {
    const ended = model({
      sessions: [
        stream({ status: "finished", activity: "Livestream selesai." }),
        stream({ stream_id: "s2", status: "failed", activity: "Siaran tidak dapat dijangkau.", error: "ERROR: timed out" }),
        stream({ stream_id: "s3", status: "reconnecting" }),
      ],
    });
    const result = run({ type: "manager_stopped", message: "Multi-Stream manager berhenti." }, ended);
    expect(result.model.sessions.map((s) => [s.status, s.activity, s.error])).toEqual([
      ["finished", "Livestream selesai.", "lama"],
      ["failed", "Siaran tidak dapat dijangkau.", "ERROR: timed out"],
      ["stopped", "Multi-Stream manager berhenti.", "lama"],
    ]);
  });

  it("resource_update and detection_state go to the monitor store, which redraws only on a change", () => {
    run({ type: "resource_update", cpu: 90, ram: 10 });
    run({ type: "resource_update", cpu: 90, ram: 10, gpu: 0 });
    expect(redraws).toBe(1);
    expect(monitor.getState().resources).toEqual({
      cpu: 90,
      ram: 10,
      gpu: 0,
      vram_used_mb: 0,
      disk_bytes: 0,
      network_bps: 0,
      active_streams: 0,
    });
    run({ type: "detection_state", paused_all: false, paused_streams: ["s2", "s1"] });
    run({ type: "detection_state", paused_all: false, paused_streams: ["s1", "s2"] });
    expect(redraws).toBe(2);
    expect(monitor.getState().detection).toEqual({ pausedAll: false, pausedStreams: ["s1", "s2"] });
  });

  it.each([
    [{ type: "manager_error", message: "Stream tidak ditemukan." }, "Stream tidak ditemukan."],
    [{ type: "manager_error" }, "Multi-Stream manager bermasalah."],
    [{ type: "party_sync_failed", message: "" }, "Party Sync gagal. Tambah buffer lalu coba Re-sync."],
  ])("%j shows the error line %s", (event, error) => {
    const result = run(event);
    expect(result.error).toBe(error);
    expect(result.model).toEqual(model());
  });

  it("warning keeps the last seven; a warning without a message is ignored", () => {
    let current = model();
    for (let i = 1; i <= 9; i++) current = run({ type: "warning", message: `w${i}` }, current).model;
    expect(current.warnings).toEqual(["w3", "w4", "w5", "w6", "w7", "w8", "w9"]);
    expect(run({ type: "warning" }).model.warnings).toEqual([]);
  });

  it("party_created and party_update upsert the party, with the activity as a warning", () => {
    const created = run({ type: "party_created", party: { party_id: "p2", name: "Duo" }, activity: "Sinkronisasi" });
    expect(created.model.parties.map((p) => p.party_id)).toEqual(["p1", "p2"]);
    expect(created.model.warnings).toEqual([`${isolatedName("Duo")}: Sinkronisasi`]);
    const updated = run({ type: "party_update", party: { party_id: "p1", name: "Tim", status: "syncing" } });
    expect(updated.model.parties).toEqual([{ party_id: "p1", name: "Tim", status: "syncing" }]);
    expect(run({ type: "party_update" }).model).toEqual(model());
  });

  it("party_candidate upserts the candidate with a notice", () => {
    const result = run({ type: "party_candidate", candidate: { candidate_id: "c3", party_id: "p1", title: "Clutch" } });
    expect(result.model.candidates.map((c) => c.candidate_id)).toEqual(["c1", "c2", "c3"]);
    expect(result.notice).toBe(`${isolatedName("Clutch")} siap dipreview.`);
    expect(run({ type: "party_candidate", candidate: { candidate_id: "c5" } }).notice).toBe("Party Clip siap dipreview.");
  });

  it("render progress and failure find the candidate id at the top level or inside candidate", () => {
    const top = run({ type: "party_render_progress", candidate_id: "c1", progress: 140, stage: "render", message: "Render 40%" });
    expect(top.model.candidates[0]).toMatchObject({
      status: "rendering",
      progress: 100,
      render_stage: "render",
      render_message: "Render 40%",
    });
    const nested = run({ type: "party_render_failed", candidate: { candidate_id: "c1" }, message: "Encoder gagal." });
    expect(nested.model.candidates[0]).toMatchObject({ status: "failed", error: "Encoder gagal." });
    const discarded = run({ type: "party_candidate_discarded", candidate: { candidate_id: "c2" } });
    expect(discarded.model.candidates.map((c) => c.candidate_id)).toEqual(["c1"]);
    expect(run({ type: "party_render_progress", progress: 5 }).model).toEqual(model());
  });

  it("party_clip_ready completes the candidate and hands the clip to the results", () => {
    const result = run({
      type: "party_clip_ready",
      candidate: { candidate_id: "c1", party_id: "p1", title: "Momen" },
      path: "/out/c1.mp4",
    });
    expect(result.model.candidates[0]).toMatchObject({ status: "completed", path: "/out/c1.mp4", progress: 100 });
    expect(result.clipReady?.path).toBe("/out/c1.mp4");
  });

  it("party_removed drops the party and all its candidates", () => {
    const result = run({ type: "party_removed", party_id: "p1" });
    expect(result.model.parties).toEqual([]);
    expect(result.model.candidates.map((c) => c.candidate_id)).toEqual(["c2"]);
  });

  it.each([
    { type: "highlight_candidate", stream_id: "s1", path: "/tmp/c.mp4" },
    { type: "something_new", stream_id: "s1" },
    { stream_id: "s1" },
    "text",
    null,
  ])("ignores %j", (event) => {
    const result = run(event);
    expect(result).toEqual({ model: model() });
    expect(redraws).toBe(0);
  });

  it("merge progress is clamped, 0 when missing, and keeps the message when none comes", () => {
    const first = intakeMergeProgress(model(), { progress: 130, message: "Menggabungkan" });
    expect([first.mergeProgress, first.mergeMessage]).toEqual([100, "Menggabungkan"]);
    const second = intakeMergeProgress(first, {});
    expect([second.mergeProgress, second.mergeMessage]).toEqual([0, "Menggabungkan"]);
  });
});

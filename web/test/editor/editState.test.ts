// The Edit Workspace's pure rules: context normalisation, draft read-back member by member, the
// dirty test's tolerances, the 50-step edit history with its skip mark, timecodes and time
// fields, snapping, and the timeline's arithmetic.
import { describe, expect, it } from "vitest";
import {
  mergeAssets,
  mergeSamples,
  normalizeContext,
  sampleAt,
  framingFrameAt,
  acceptFramingTrack,
  insideKnownSamples,
} from "../../editor/edit/context";
import { initialClipValues, parseDraft } from "../../editor/edit/draft";
import { isClipDirty } from "../../editor/edit/dirty";
import { canRedo, canUndo, recordHistory, resetHistory, stepHistory, HISTORY_LIMIT } from "../../editor/edit/history";
import { positionFor, snapTime, type SnapInput } from "../../editor/edit/snap";
import { formatTimecode, formatRulerLabel, parseTimeInput } from "../../editor/edit/timecode";
import {
  fitTrim,
  scrollFor,
  speakerRegions,
  tickStep,
  tickOffsets,
  viewOf,
  nextEditPoint,
  previousEditPoint,
} from "../../editor/edit/timeline";
import type { EditValues } from "../../editor/edit/types";

const LAYOUT_MAP = { version: 1, manual: true, mode: "stack", streamer: { box: [0.6, 0.05, 0.3, 0.4] } };

describe("context normalisation", () => {
  it.each([
    ["end before start becomes start", { start: 10, end: 4 }, { start: 10, end: 10, source_duration: 10 }],
    ["missing duration becomes end", { start: 2, end: 8 }, { source_duration: 8, auto_start: 2, auto_end: 8, peak: 2 }],
    ["negative start clamps to 0", { start: -3, end: 5, source_duration: 60 }, { start: 0, end: 5, source_duration: 60 }],
    ["numbers as text convert", { start: "1.5", end: "9", source_fps: "25" }, { start: 1.5, end: 9, source_fps: 25 }],
    [
      "defaults",
      {},
      {
        output_size: [1080, 1920],
        source_fps: 30,
        min_duration: 5,
        max_duration: 480,
        crop_zoom: 1,
        subtitle_display_mode: "source",
        subtitle_target_language: "id",
        source_available: false,
      },
    ],
    ["output size of one number falls back", { output_size: [720] }, { output_size: [1080, 1920] }],
    ["output size floors at 2", { output_size: [1, 0] }, { output_size: [2, 1920] }],
    ["fps below 1 raised", { source_fps: 0.2 }, { source_fps: 1 }],
    ["source available only when true", { source_available: "yes" }, { source_available: false }],
    ["keyframe window needs exactly two", { keyframes_window: [1, 2, 3] }, { keyframes_window: null }],
    ["keyframe window of texts", { keyframes_window: ["1", "2"] }, { keyframes_window: [1, 2] }],
    ["music without a path dropped", { background_music: { name: "x" } }, { background_music: null }],
    ["layout map that fails its check dropped", { layout_map: { mode: "stack" } }, { layout_map: null }],
    ["valid layout map kept", { layout_map: LAYOUT_MAP }, { layout_map: LAYOUT_MAP }],
  ])("%s", (_name, answer, expected) => {
    expect(normalizeContext(answer)).toMatchObject(expected);
  });

  it("makes an intro sound: voice only with a path, layout framed unless full, pan finite", () => {
    const intro = normalizeContext({ intro: { title: "T", text: "N", voice: { name: "v" }, layout: "wide", pan_x: "0.5" } }).intro;
    expect(intro).toMatchObject({ title: "T", text: "N", voice: null, layout: "framed", pan_x: 0 });
    expect(normalizeContext({ intro: { title: "T" } }).intro).toBeNull();
    expect(normalizeContext({ intro: { title: "", text: "", layout: "full", pan_x: -0.4 } }).intro).toMatchObject({
      layout: "full",
      pan_x: -0.4,
    });
  });

  it("merges assets: lists only when lists, other fields only when present", () => {
    const context = normalizeContext({ start: 1, end: 5, filmstrip_frames: ["/a.jpg"], waveform_error: "old" });
    const merged = mergeAssets(context, {
      keyframes: "no",
      filmstrip_frames: [null, "/b.jpg", 3],
      waveform_peaks: "AAE=",
      waveform_peaks_rate: 20,
    });
    expect(merged.keyframes).toEqual([]);
    expect(merged.filmstrip_frames).toEqual([null, "/b.jpg", null]);
    expect(merged.waveform_peaks).toBe("AAE=");
    expect(merged.waveform_peaks_rate).toBe(20);
    expect(merged.waveform_error).toBe("old");
    expect(merged.start).toBe(1);
  });

  it("merges window samples only at new times, sorted; finds the nearest sample", () => {
    const own = [{ time: 1 }, { time: 3 }];
    const merged = mergeSamples(own, { start: 0, end: 10, samples: [{ time: 3.0004, mode: "x" }, { time: 2 }, { time: 0.5 }] });
    expect(merged.map((s) => s.time)).toEqual([0.5, 1, 2, 3]);
    expect(sampleAt(merged, 1.5)?.time).toBe(1); // a tie: the earlier in list order
    expect(sampleAt(merged, 9, 3)).toBeNull();
    expect(sampleAt(merged, 5.9, 3)?.time).toBe(3);
  });

  it("asks for more samples only near the edge of what is known", () => {
    const samples = Array.from({ length: 61 }, (_, i) => ({ time: i }));
    expect(insideKnownSamples(30, samples, null)).toBe(true);
    expect(insideKnownSamples(55, samples, null)).toBe(false);
    expect(insideKnownSamples(100, samples, { start: 60, end: 180, samples: [] })).toBe(true);
  });

  it("keeps a framing track of version 1 only and finds its frame with 0.05 s to spare", () => {
    expect(acceptFramingTrack({ version: 2, frames: [] })).toBeNull();
    const track = acceptFramingTrack({
      version: 1,
      start: 10,
      end: 11,
      fps: 10,
      frames: Array.from({ length: 11 }, (_, i) => ({ tracked: [i, 0] })),
    });
    expect(framingFrameAt(track, 10.34)?.tracked).toEqual([3, 0]);
    expect(framingFrameAt(track, 11.04)?.tracked).toEqual([10, 0]);
    expect(framingFrameAt(track, 11.06)).toBeNull();
    expect(framingFrameAt(track, 9.96)?.tracked).toEqual([0, 0]);
  });
});

const MUSIC = { path: "/m.mp3", name: "m.mp3", volume: 0.25, offset: 0, trim_start: 0, duck: true, loop: true, fade_in: 1, fade_out: 1.5 };
const INTRO = { title: "Judul", text: "Narasi", frame_time: 3, duration: 3.5, voice: null, layout: "full", pan_x: 0.2 };
const OVERLAY = { id: "frame-1", source_box: [0, 0, 0.5, 0.5], output_box: [0.46, 0.04, 0.5], start: 1, end: 3, border: true };
const SEGMENT = { source_path: "/s.mp4", source_start: 1, source_end: 2 };

describe("draft read-back, member by member", () => {
  const read = (draft: Record<string, unknown>) => parseDraft(JSON.stringify({ start: 1, end: 9, savedAt: 5, ...draft }), 77);

  it.each([
    ["cropZoom", 1.4, true],
    ["cropZoom", "1.4", false],
    ["cropPanX", -0.3, true],
    ["cropPanY", null, false],
    ["cropKeyframes", [], true],
    ["cropKeyframes", {}, false],
    ["automationCorrections", [{ id: "c" }], true],
    ["subtitleCues", "cues", false],
    ["subtitleDisplayMode", "bilingual", true],
    ["subtitleDisplayMode", "mixed", false],
    ["subtitleTargetLanguage", "en", true],
    ["subtitleTargetLanguage", "fr", false],
    ["subtitleOverride", "", true],
    ["subtitleOverride", 3, false],
    ["backgroundMusic", null, true],
    ["backgroundMusic", MUSIC, true],
    ["backgroundMusic", { ...MUSIC, path: "" }, false],
    ["backgroundMusic", { ...MUSIC, duck: "yes" }, false],
    ["intro", null, true],
    ["intro", INTRO, true],
    ["intro", { ...INTRO, voice: { path: "/v.mp3" } }, false],
    ["intro", { ...INTRO, frame_time: "3" }, false],
    ["layoutMap", LAYOUT_MAP, true],
    ["layoutMap", { mode: "stack" }, false],
    ["overlays", [OVERLAY], true],
    ["overlays", [OVERLAY, { ...OVERLAY, source_box: [0, 0, 1] }], false],
    ["segments", [SEGMENT], true],
    ["segments", [], false],
    ["segments", [{ ...SEGMENT, source_end: 1.4 }], false],
  ])("%s = %j kept: %s", (member, value, kept) => {
    const draft = read({ [member]: value, cropZoom: member === "cropZoom" ? value : 1.2 });
    expect(draft).not.toBeNull();
    expect(member in draft!).toBe(kept);
    if (kept) expect((draft as unknown as Record<string, unknown>)[member]).toEqual(value);
    // The other members stay.
    expect(draft!.start).toBe(1);
    if (member !== "cropZoom") expect(draft!.cropZoom).toBe(1.2);
  });

  it.each([
    ["not JSON", "{start: 1"],
    ["start not a number", JSON.stringify({ start: "1", end: 9 })],
    ["no end", JSON.stringify({ start: 1 })],
    ["a list", "[1, 9]"],
  ])("is no draft when %s", (_name, text) => {
    expect(parseDraft(text)).toBeNull();
  });

  it("reads a savedAt of 0 or none as the time of reading", () => {
    expect(read({ savedAt: 0 })!.savedAt).toBe(77);
    expect(parseDraft(JSON.stringify({ start: 1, end: 2 }), 88)!.savedAt).toBe(88);
    expect(read({})!.savedAt).toBe(5);
  });

  it("lays the draft over the context", () => {
    const context = normalizeContext({
      start: 10,
      end: 20,
      source_duration: 100,
      background_music: MUSIC,
      overlays: [OVERLAY],
      subtitle_override: "lama",
      subtitle_source_language: "en",
      subtitle_display_mode: "translation",
      subtitle_target_language: "id",
      intro: INTRO,
    });
    const fromContext = initialClipValues(context, null);
    expect(fromContext).toMatchObject({
      start: 10,
      end: 20,
      backgroundMusic: MUSIC,
      subtitleOverride: "lama",
      subtitleDisplayMode: "translation",
    });
    const draft = parseDraft(
      JSON.stringify({
        start: 150,
        end: 160,
        backgroundMusic: null,
        subtitleOverride: "",
        subtitleDisplayMode: "mixed",
        overlays: [{ ...OVERLAY, source_box: [1] }],
      }),
    );
    const values = initialClipValues(context, draft);
    // Clamped to the source; music removed; empty override kept; the damaged frames fall back.
    expect(values).toMatchObject({ start: 100, end: 100, backgroundMusic: null, subtitleOverride: "", overlays: [OVERLAY] });
    // "mixed" is not a mode: the context's pair is offered for English speech.
    expect([values.subtitleDisplayMode, values.subtitleTargetLanguage]).toEqual(["translation", "id"]);
    // Without a music member the context's music stays; a draft intro with a bad pan is made sound.
    const other = initialClipValues(
      context,
      parseDraft(JSON.stringify({ start: 1, end: 2, intro: { ...INTRO, layout: "odd", pan_x: 0.2 } })),
    );
    expect(other.backgroundMusic).toEqual(MUSIC);
    expect(other.intro).toMatchObject({ layout: "framed", pan_x: 0.2 });
  });
});

function valuesOf(context: ReturnType<typeof normalizeContext>, patch: Partial<EditValues> = {}): EditValues {
  return { ...initialClipValues(context, null), ...patch };
}

describe("dirty state", () => {
  const context = normalizeContext({
    start: 10,
    end: 20,
    source_duration: 60,
    crop_zoom: 1.2,
    background_music: { ...MUSIC, duration: 31.4 },
  });
  it.each([
    ["nothing changed", {}, false],
    ["start moved by 0.01", { start: 10.01 }, false],
    ["start moved by 0.02", { start: 10.02 }, true],
    ["zoom by 0.0009", { cropZoom: 1.2009 }, false],
    ["zoom by 0.002", { cropZoom: 1.202 }, true],
    ["pan by 0.0015", { cropPanY: 0.0015 }, true],
    ["override", { subtitleOverride: "baru" }, true],
    ["cues", { subtitleCues: [{ id: "1", start: 10, end: 11, text: "a" }] }, true],
    ["language target", { subtitleTargetLanguage: "en" as const }, true],
    ["music with only its measured duration changed", { backgroundMusic: { ...MUSIC, duration: 12 } }, false],
    ["music volume", { backgroundMusic: { ...MUSIC, volume: 0.5 } }, true],
    ["music removed", { backgroundMusic: null }, true],
    ["frames", { overlays: [OVERLAY as never] }, true],
  ])("%s: %s", (_name, patch, dirty) => {
    expect(isClipDirty(context, valuesOf(context, patch))).toBe(dirty);
  });
});

describe("edit history", () => {
  const context = normalizeContext({ start: 0, end: 100, source_duration: 600 });
  const at = (start: number) => valuesOf(context, { start });

  it("skips the load's own recording, ignores equal values, keeps the last 50 with their order", () => {
    let history = resetHistory(at(0));
    history = recordHistory(history, at(0)); // the load's own recording only clears the mark
    expect(history.snapshots).toHaveLength(1);
    expect(history.skip).toBe(false);
    history = recordHistory(history, at(0.0005)); // within 0.001: the same
    expect(history.snapshots).toHaveLength(1);
    for (let i = 1; i <= 51; i++) history = recordHistory(history, at(i));
    expect(history.snapshots).toHaveLength(HISTORY_LIMIT);
    expect(history.snapshots[0]!.start).toBe(2);
    expect(history.index).toBe(49);
    expect(canUndo(history)).toBe(true);
    expect(canRedo(history)).toBe(false);
  });

  it("records an edit made before the load's own recording fired (the mark swallows only the load)", () => {
    const history = recordHistory(resetHistory(at(0)), at(0.5));
    expect(history.snapshots.map((s) => s.start)).toEqual([0, 0.5]);
    expect(history.skip).toBe(false);
    expect(canUndo(history)).toBe(true);
  });

  it("undo sets the skip mark; a new edit after undo drops the redo steps", () => {
    let history = { ...resetHistory(at(0)), skip: false };
    history = recordHistory(history, at(1));
    history = recordHistory(history, at(2));
    const back = stepHistory(history, -1)!;
    expect(back.snapshot.start).toBe(1);
    expect(back.history.skip).toBe(true);
    history = recordHistory(back.history, at(1)); // the restore itself is not a step
    expect(canRedo(history)).toBe(true);
    history = recordHistory(history, at(7));
    expect(history.snapshots.map((s) => s.start)).toEqual([0, 1, 7]);
    expect(canRedo(history)).toBe(false);
    expect(stepHistory(history, 1)).toBeNull();
    expect(stepHistory({ ...history, index: 0 }, -1)).toBeNull();
  });
});

describe("timecodes and time fields", () => {
  it.each([
    [0, "0:00.0"],
    [-4, "0:00.0"],
    [1.94, "0:01.9"],
    [1.96, "0:02.0"],
    [59.96, "1:00.0"],
    [61.25, "1:01.3"],
    [3599.96, "1:00:00.0"],
    [3723.4, "1:02:03.4"],
    [36000, "10:00:00.0"],
  ])("%s s reads %s", (seconds, text) => {
    expect(formatTimecode(seconds)).toBe(text);
  });

  it.each([
    ["12", 12],
    ["12.5", 12.5],
    [" 3 ", 3],
    ["1:30", 90],
    ["1:02:03", 3723],
    ["0:1.5", 1.5],
    ["1::03", null],
    ["1:", null],
    ["1:2:3:4", null],
    ["-5", null],
    ["1:-2", null],
    ["abc", null],
    ["", null],
  ])("%j reads %s", (input, seconds) => {
    expect(parseTimeInput(input)).toBe(seconds);
  });

  it("labels ruler ticks with tenths only below a second", () => {
    expect(formatRulerLabel(90, 10)).toBe("1:30");
    expect(formatRulerLabel(1.5, 0.5)).toBe("0:01.5");
    expect(formatRulerLabel(3660, 60)).toBe("1:01:00");
  });
});

describe("snapping and setting a position", () => {
  const input = (patch: Partial<SnapInput> = {}): SnapInput => ({
    mode: "frame",
    fps: 25,
    duration: 100,
    keyframes: [],
    keyframesWindow: null,
    ...patch,
  });
  const trim = { start: 5, end: 20 };

  it.each([
    ["frame at 25 fps, no status below 0.05 s", 10.03, "start", input(), 10.04, null],
    [
      "keyframe 0.5 s away names it",
      10.0,
      "start",
      input({ mode: "keyframe", keyframes: [4, 10.5, 30] }),
      10.5,
      "Awal ditempel ke keyframe 0:10.5",
    ],
    [
      "tie between keyframes takes the first",
      10,
      "end",
      input({ mode: "keyframe", keyframes: [9, 11] }),
      9,
      "Akhir ditempel ke keyframe 0:09.0",
    ],
    [
      "outside the keyframe window snaps to frames",
      50.013,
      "end",
      input({ mode: "keyframe", keyframes: [10], keyframesWindow: [0, 40] }),
      50,
      null,
    ],
    ["no keyframes falls back to frames", 10.03, "start", input({ mode: "keyframe" }), 10.04, null],
    ["free keeps the time", 10.037, "start", input({ mode: "none" }), 10.037, null],
    ["the playhead never gets a status", 10, "playhead", input({ mode: "keyframe", keyframes: [12] }), 12, null],
    ["end before start is pushed to start + 0.1", 2, "end", input({ mode: "none" }), 5.1, null],
    ["start after end is pulled to end - 0.1", 30, "start", input({ mode: "none" }), 19.9, null],
    ["clamped into the source", 130, "playhead", input({ mode: "none" }), 100, null],
  ] as const)("%s", (_name, t, target, snap, time, status) => {
    const result = positionFor(t, target, trim, snap);
    expect(result.time).toBeCloseTo(time, 6);
    expect(result.status).toBe(status);
  });

  it("rounds to frames at the frame rate", () => {
    expect(snapTime(1.01, input({ fps: 30 })).time).toBeCloseTo(1.0, 6);
    expect(snapTime(-3, input()).time).toBe(0);
  });
});

describe("timeline arithmetic", () => {
  it.each([
    [3600, 1000, 1, 600],
    [3600, 1000, 40, 10],
    [10, 1000, 1, 1],
    [10, 1000, 40, 0.1],
    [1_000_000, 100, 1, 1200],
  ])("%s s in %s px at zoom %s ticks every %s s", (duration, width, zoom, step) => {
    expect(tickStep((width * zoom) / viewOf(null, duration).length)).toBe(step);
  });

  it("never makes more than 2,000 ticks and scrolls a time to the pointer", () => {
    expect(tickOffsets({ start: 0, length: 1_000_000 }, 1)).toHaveLength(2000);
    expect(scrollFor(2, 50, { start: 0, length: 100 }, 1000, 500)).toBe(500);
    expect(scrollFor(1, 10, { start: 0, length: 100 }, 1000, 500)).toBe(0);
    expect(fitTrim({ start: 0, length: 100 }, { start: 10, end: 10.1 })).toEqual({ level: 40, centre: 10.05 });
    expect(fitTrim({ start: 0, length: 100 }, { start: 10, end: 20 }).level).toBeCloseTo(100 / 12, 9);
    expect(fitTrim({ start: 0, length: 3600 }, { start: 0, end: 1 }).level).toBe(40);
  });

  it("merges a speaker's stretches across gaps of up to 0.75 s", () => {
    const stretch = (from: number, to: number, speaker: string | null) =>
      Array.from({ length: Math.round((to - from) / 0.1) }, (_, i) => ({
        time: from + i * 0.1,
        active_speaker_id: speaker,
        sample_interval: 0.1,
      }));
    const near = [...stretch(0, 1, "a"), ...stretch(1, 1.7, null), ...stretch(1.7, 2.5, "a")];
    expect(speakerRegions(near, 100)).toHaveLength(1);
    const far = [...stretch(0, 1, "a"), ...stretch(1, 1.8, null), ...stretch(1.8, 2.5, "a")];
    expect(speakerRegions(far, 100)).toHaveLength(2);
    const voices = speakerRegions(
      [
        { time: 0, voice_cluster: "v1" },
        { time: 1, active_speaker_id: 2 },
      ],
      1.2,
    );
    expect(voices).toEqual([
      { speaker: "v1", start: 0, end: 1 },
      { speaker: "2", start: 1, end: 1.2 },
    ]);
  });

  it("steps through edit points with 0.02 s to spare", () => {
    const points = [1, 5, 5.01, 9];
    expect(nextEditPoint(points, 5)).toBe(9);
    expect(nextEditPoint(points, 4.98)).toBe(5.01);
    expect(previousEditPoint(points, 5.02)).toBe(1);
    expect(previousEditPoint(points, 1)).toBeNull();
  });
});

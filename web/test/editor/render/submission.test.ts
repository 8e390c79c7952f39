// What "Render Ulang" sends and when it may: the blockers in their order with their texts, the
// trim check, the re-render arguments (always sent / only when changed), the sequence and party
// submissions, and the corrections a first submission records.
import { describe, expect, it } from "vitest";
import { normalizeContext } from "../../../editor/edit/context";
import { initialClipValues } from "../../../editor/edit/draft";
import type { EditValues } from "../../../editor/edit/types";
import { BLOCKER_TEXTS, renderBlockers, retryBlockers, trimProblem, type BlockerInput } from "../../../editor/render/blockers";
import {
  clipRenderRecord,
  framesWithinTrim,
  partyDiscardSubmission,
  partyRenderSubmission,
  sequenceSubmission,
} from "../../../editor/render/renderArgs";
import { submissionCorrections } from "../../../editor/render/renderCorrections";
import { newEditJobId } from "../../../common/editRender/editJobId";
import { encodeClipRenderArgs } from "../../../common/editRender/clipRenderArgs";

/** The re-render as it leaves the editor: in the host's form. */
const clipRenderArgs = (...args: Parameters<typeof clipRenderRecord>) => encodeClipRenderArgs(clipRenderRecord(...args));

const LIMITS = { source_duration: 100, min_duration: 5, max_duration: 60 };

describe("the trim check", () => {
  it.each([
    [NaN, 10, "Waktu tidak valid."],
    [0, Infinity, "Waktu tidak valid."],
    [-0.5, 10, "Start tidak boleh kurang dari 0 detik."],
    [90, 100.02, "End tidak boleh melebihi durasi sumber."],
    [90, 100.005, null],
    [10, 10.005, "End harus lebih besar dari start."],
    [10, 9, "End harus lebih besar dari start."],
    [10, 14.995, null], // 4.995 s with a minimum of 5: within the tolerance
    [10, 14.98, "Durasi klip minimum 5s."],
    [10, 70.005, null],
    [10, 70.02, "Durasi klip maksimum 60s."],
  ])("start %s, end %s: %s", (start, end, expected) => {
    expect(trimProblem(LIMITS, start, end)).toBe(expected);
  });

  it("prints the limits as plain numbers", () => {
    expect(trimProblem({ ...LIMITS, min_duration: 2.5 }, 0, 1)).toBe("Durasi klip minimum 2.5s.");
  });
});

describe("the blockers", () => {
  const context = { source_available: true, ...LIMITS };
  const clear: BlockerInput = {
    mode: "clip",
    contextFailed: false,
    context,
    metadataPath: "/r/metadata.json",
    start: 10,
    end: 20,
    subtitleOverride: "",
    intro: null,
    inFlight: false,
    busyReason: null,
  };

  it("has none for a sound edit", () => {
    expect(renderBlockers(clear)).toEqual([]);
  });

  it("lists every blocker that applies in its fixed order", () => {
    const all = renderBlockers({
      ...clear,
      context: { ...context, source_available: false },
      metadataPath: "",
      end: 12,
      subtitleOverride: "x".repeat(401),
      intro: { title: " ", text: "" },
      inFlight: true,
      busyReason: "Proses lain sedang berjalan.",
    });
    expect(all).toEqual([
      BLOCKER_TEXTS.sourceMissing,
      BLOCKER_TEXTS.noMetadata,
      "Durasi klip minimum 5s.",
      "Teks subtitle maksimal 400 karakter.",
      "Intro butuh judul atau teks narasi. Isi salah satunya atau matikan intro.",
      "Render sudah dikirim dan sedang diproses.",
      "Proses lain sedang berjalan.",
    ]);
    // A retry waits for all of them but the send in flight.
    expect(retryBlockers(all)).not.toContain(BLOCKER_TEXTS.inFlight);
    expect(retryBlockers(all)).toHaveLength(6);
  });

  it.each<[string, Partial<BlockerInput>, string[]]>([
    ["a failed context", { contextFailed: true, context: null }, ["Konteks klip gagal dimuat. Tekan Coba Lagi dulu."]],
    ["a context still loading", { context: null }, ["Konteks klip belum selesai dimuat."]],
    [
      "a missing source",
      { context: { ...context, source_available: false } },
      ["File sumber video tidak tersedia, jadi render ulang tidak mungkin dilakukan."],
    ],
    ["no metadata path", { metadataPath: "" }, ["Metadata clip belum siap, jadi aplikasi utama tidak tahu clip mana yang dirender."]],
    ["no metadata path in sequence mode", { mode: "sequence", metadataPath: "" }, []],
    ["no metadata path in party mode", { mode: "party", metadataPath: "" }, []],
    ["a bad trim", { start: 30, end: 20 }, ["End harus lebih besar dari start."]],
    ["a bad trim before the context is loaded", { context: null, start: 30, end: 20 }, ["Konteks klip belum selesai dimuat."]],
    [
      "an override of 401 characters after trimming",
      { subtitleOverride: `  ${"a".repeat(401)}  ` },
      ["Teks subtitle maksimal 400 karakter."],
    ],
    ["an override of 400 characters after trimming", { subtitleOverride: `  ${"a".repeat(400)}  ` }, []],
    [
      "an intro without title and text",
      { intro: { title: "", text: "  " } },
      ["Intro butuh judul atau teks narasi. Isi salah satunya atau matikan intro."],
    ],
    ["an intro with a title only", { intro: { title: "Halo", text: "" } }, []],
    ["a send in flight", { inFlight: true }, ["Render sudah dikirim dan sedang diproses."]],
    ["the opener's busy reason", { busyReason: "Proses lain sedang berjalan." }, ["Proses lain sedang berjalan."]],
  ])("%s", (_what, patch, expected) => {
    expect(renderBlockers({ ...clear, ...patch })).toEqual(expected);
  });
});

const MUSIC = {
  path: "/m/song.mp3",
  name: "Song",
  volume: 0.4,
  offset: 0,
  trim_start: 0,
  duck: true,
  loop: false,
  fade_in: 1,
  fade_out: 1,
};
const INTRO = { title: "Judul", text: "Narasi", frame_time: 1, duration: 3, voice: null, layout: "framed" as const, pan_x: 0 };
const CUES = [{ id: "c1", start: 21, end: 23, text: "Halo" }];

function editOf(answer: Record<string, unknown>) {
  const context = normalizeContext({
    source_available: true,
    source_path: "/src.mp4",
    start: 20,
    end: 40,
    source_duration: 300,
    crop_zoom: 1.2,
    subtitle_cues: CUES,
    background_music: MUSIC,
    ...answer,
  });
  return { context, values: initialClipValues(context, null) };
}

const TARGET = { metadataPath: "/r/metadata.json", clipIndex: 3, outputDir: "/r", renderOutputDir: "/videos" };

describe("the re-render arguments", () => {
  it("always carries the clip, the trim, the zoom and the fixed flags; nothing unchanged beyond them", () => {
    const { context, values } = editOf({ subtitles_enabled: false });
    const args = clipRenderArgs(context, values, TARGET, { keepPrevious: false, jobId: "edit-1" });
    expect(args).toEqual({
      metadataPath: "/r/metadata.json",
      clipIndex: 3,
      start: 20,
      end: 40,
      reset: false,
      forceRerender: false,
      renderOutputDir: "/r",
      freeTrim: true,
      keepPrevious: false,
      jobId: "edit-1",
      cropZoom: 1.2,
      cropKeyframes: "[]",
      automationCorrections: "[]",
    });
  });

  it("sends the pans only when the user placed the frame, so an untouched clip keeps following its face", () => {
    const { context, values } = editOf({ crop_pan_x: 0.25, crop_pan_y: 0 });
    const zoomed = clipRenderArgs(context, { ...values, cropZoom: 1.5, start: 25 }, TARGET, { keepPrevious: false });
    expect(zoomed).not.toHaveProperty("cropPanX");
    expect(zoomed).not.toHaveProperty("cropPanY");
    const placed = clipRenderArgs(context, { ...values, cropPanY: -0.4 }, TARGET, { keepPrevious: false });
    expect([placed.cropPanX, placed.cropPanY]).toEqual([0.25, -0.4]);
  });

  it("takes the editor's render folder when the clip has none, and leaves it out when both are empty", () => {
    const { context, values } = editOf({});
    expect(clipRenderArgs(context, values, { ...TARGET, outputDir: "" }, { keepPrevious: true }).renderOutputDir).toBe("/videos");
    const bare = clipRenderArgs(context, values, { ...TARGET, outputDir: "", renderOutputDir: "" }, { keepPrevious: true });
    expect("renderOutputDir" in bare).toBe(false);
    expect(bare.keepPrevious).toBe(true);
    expect(bare.jobId).toMatch(/^edit-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("sends the subtitle members of a job with subtitles: the override always, cues and language only when changed", () => {
    const { context, values } = editOf({ subtitles_enabled: true, subtitle_override: "lama" });
    const same = clipRenderArgs(context, { ...values, subtitleOverride: "  lama  " }, TARGET, { keepPrevious: false });
    expect(same.subtitleOverride).toBe("lama");
    expect(same).not.toHaveProperty("subtitleCues");
    expect(same).not.toHaveProperty("subtitleDisplayMode");

    const cues = [...CUES, { id: "c2", start: 30, end: 31, text: "Baru" }];
    const edited = clipRenderArgs(context, { ...values, subtitleCues: cues }, TARGET, { keepPrevious: false });
    expect(JSON.parse(edited.subtitleCues!)).toEqual(cues);
    expect([edited.subtitleDisplayMode, edited.subtitleTargetLanguage]).toEqual(["source", "id"]);

    const language = clipRenderArgs(context, { ...values, subtitleTargetLanguage: "en" }, TARGET, { keepPrevious: false });
    expect(language).not.toHaveProperty("subtitleCues");
    expect(language.subtitleTargetLanguage).toBe("en");
  });

  it("sends no subtitle member for a job without subtitles, whatever changed", () => {
    const { context, values } = editOf({ subtitles_enabled: false });
    const args = clipRenderArgs(context, { ...values, subtitleCues: [], subtitleOverride: "x", subtitleTargetLanguage: "en" }, TARGET, {
      keepPrevious: false,
    });
    for (const member of ["subtitleCues", "subtitleOverride", "subtitleDisplayMode", "subtitleTargetLanguage"])
      expect(args).not.toHaveProperty(member);
  });

  it("sends music and intro only when changed, removing them as the text null", () => {
    const { context, values } = editOf({ intro: INTRO });
    const unchanged = clipRenderArgs(context, { ...values, backgroundMusic: { ...MUSIC, duration: 180 } }, TARGET, { keepPrevious: false });
    expect(unchanged).not.toHaveProperty("backgroundMusic"); // the measured duration does not count
    expect(unchanged).not.toHaveProperty("intro");
    const removed = clipRenderArgs(context, { ...values, backgroundMusic: null, intro: null }, TARGET, { keepPrevious: false });
    expect(removed.backgroundMusic).toBe("null");
    expect(removed.intro).toBe("null");
    const louder = clipRenderArgs(context, { ...values, backgroundMusic: { ...MUSIC, volume: 0.9 } }, TARGET, { keepPrevious: false });
    expect(JSON.parse(louder.backgroundMusic!).volume).toBe(0.9);
  });

  it("sends changed extra frames clamped into the trim, and a changed layout map only when one is set", () => {
    const { context, values } = editOf({});
    const frame = {
      id: "f",
      source_box: [0, 0, 0.5, 0.5] as [number, number, number, number],
      output_box: [0.1, 0.1, 0.3] as [number, number, number],
      border: true,
    };
    const frames = [
      { ...frame, id: "a", start: 10, end: 25 },
      { ...frame, id: "b", start: 39.9, end: 50 },
      { ...frame, id: "c", start: 30, end: 35 },
    ];
    const args = clipRenderArgs(context, { ...values, overlays: frames }, TARGET, { keepPrevious: false });
    expect(JSON.parse(args.overlays!).map((f: { id: string; start: number; end: number }) => [f.id, f.start, f.end])).toEqual([
      ["a", 20, 25],
      ["c", 30, 35],
    ]);
    expect(framesWithinTrim(frames, 20, 40)).toHaveLength(2);
    expect(clipRenderArgs(context, values, TARGET, { keepPrevious: false })).not.toHaveProperty("overlays");

    const withMap = editOf({ layout_map: { version: 1, layout: "single", regions: [] } });
    const cleared = clipRenderArgs(withMap.context, { ...withMap.values, layoutMap: null }, TARGET, { keepPrevious: false });
    expect(cleared).not.toHaveProperty("layoutMap");
  });

  it("makes a job id without UUIDs from the time and ten base-36 characters", () => {
    const id = newEditJobId(
      () => {
        throw new Error("no crypto");
      },
      () => 1_700_000_000_000,
    );
    expect(id).toMatch(new RegExp(`^edit-${(1_700_000_000_000).toString(36)}-[0-9a-z]{10}$`));
  });
});

describe("sequence and party submissions", () => {
  const segments = [
    { source_path: "/a.mp4", source_start: 1, source_end: 4, order: 0, output_start: 0, output_end: 3 },
    { source_path: "/b.mp4", source_start: 10, source_end: 12, order: 1, output_start: 3, output_end: 5 },
  ];

  it("sends the mapping with the edited segments, and music and intro only when set", () => {
    const mapping = { segments: [{ source_path: "/old.mp4", source_start: 0, source_end: 9 }], render: { aspect: "9:16" }, title: "Hi" };
    const bare = sequenceSubmission(mapping, segments, null, null);
    expect(bare).toEqual({ kind: "highlight_sequence", mapping: JSON.stringify({ ...mapping, segments }) });
    const full = sequenceSubmission(mapping, segments, MUSIC, INTRO);
    expect(JSON.parse(full.backgroundMusic!)).toEqual(MUSIC);
    expect(JSON.parse(full.intro!)).toEqual(INTRO);
    expect(JSON.parse(full.mapping).render).toEqual({ aspect: "9:16" });
  });

  it("sends a party render with the edited candidate and a discard with the candidate as opened", () => {
    const opened = { candidate_id: "cand-1", timeline: [{ start: 0, end: 5 }] };
    const edited = { ...opened, timeline: [{ start: 0, end: 4 }] };
    expect(partyRenderSubmission(edited)).toEqual({ kind: "party_render", candidate: JSON.stringify(edited) });
    expect(partyDiscardSubmission(opened)).toEqual({ kind: "party_discard", candidate: JSON.stringify(opened) });
  });
});

describe("corrections of a first submission", () => {
  it("records the trim, the crop, the cues and a removed correction", () => {
    const { context, values } = editOf({
      subtitles_enabled: true,
      auto_start: 18,
      auto_end: 41,
      automation_corrections: [{ id: "k1", start: 20, end: 25, layout: "source_full" }],
    });
    const edited: EditValues = { ...values, start: 22, cropZoom: 1.5, subtitleCues: [], automationCorrections: [] };
    const clip = { jobId: "job_1", jobLabel: "Talk", clipIndex: 3, metadataPath: "/r/metadata.json", boundaryConfidence: 0.7 };
    const records = submissionCorrections(clip, context, edited, true);
    expect(records.map((r) => [r.type, r.algorithm_version])).toEqual([
      ["clip_boundary", "smart-timing"],
      ["crop_frame", "smart-layout-crop"],
      ["subtitle_text", "subtitle-cues-v1"],
      ["layout_region", "edit-workspace-layout-v1"],
    ]);
    expect(records[0]).toMatchObject({ automatic: { start: 18, end: 41 }, corrected: { start: 22, end: 40 }, confidence: 0.7 });
    expect(records[0]!.identity).toMatchObject({ job_id: "job_1", clip_index: 3 });
    expect(records[3]).toMatchObject({ automatic: "source_full", corrected: "auto" });
    expect(submissionCorrections({ ...clip, sourceType: "highlight" }, context, { ...values, end: 30 }, false)[0]!.type).toBe(
      "highlight_boundary",
    );
  });
});

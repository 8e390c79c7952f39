// The rules of parties and Party Clip candidates: the create form's checks and picker, the
// render quality a candidate's sources can fill, the render arguments, the render events'
// effect on a candidate, and the layout preview tiles.
import { describe, expect, it } from "vitest";
import { DEFAULT_JOB_OPTIONS } from "../../common/jobOptions";
import type { PartyCandidate } from "../../common/party/partyRecords";
import type { StreamSession } from "../../multistream/sessions";
import { longestSegmentIndex, sourceShortName, type PartySegment } from "../../common/party/candidateReading";
import {
  candidateAfterFailure,
  candidateAfterRenderSent,
  candidateWithProgress,
  renderButtonLabel,
} from "../../multistream/parties/candidateRenderState";
import { memberSyncLine, syncMetrics } from "../../multistream/parties/partyCards";
import { createPartyProblem, pickerRow, submitLabel } from "../../multistream/parties/partyForm";
import { allowedQualities, partyRenderArgs, renderQualityFor, reviewQuestion } from "../../multistream/parties/renderRequest";
import { segmentTiles } from "../../common/party/segmentTiles";

const stream = (stream_id: string, status: string): StreamSession =>
  ({ stream_id, url: `https://twitch.tv/${stream_id}`, mode: "auto", status, highlights: 0 }) as StreamSession;

describe("creating a party", () => {
  it.each([
    ["one stream", [stream("a", "live")], "Duo", "Pilih minimal 2 stream LIVE."],
    [
      "an upcoming stream among live ones",
      [stream("a", "live"), stream("b", "live"), stream("c", "upcoming")],
      "Duo",
      "Tunggu semua stream berstatus LIVE sebelum membuat Party Sync.",
    ],
    ["a name of blanks", [stream("a", "live"), stream("b", "live")], "   ", "Party Name wajib diisi."],
    ["two live streams and a name", [stream("a", "live"), stream("b", "live")], " Duo ", null],
  ])("%s", (_case, selected, name, problem) => {
    expect(createPartyProblem(selected, name)).toBe(problem);
  });

  it.each([
    ["in a party", stream("a", "live"), true, false, { line: "Sudah masuk Party Group", disabled: true }],
    ["live", stream("a", "live"), false, false, { line: "LIVE · siap Party Sync", disabled: false }],
    ["connecting, not ticked", stream("a", "connecting"), false, false, { line: "connecting · tunggu capture aktif", disabled: true }],
    [
      "reconnecting, already ticked",
      stream("a", "reconnecting"),
      false,
      true,
      { line: "reconnecting · tunggu capture aktif", disabled: false },
    ],
  ])("the picker row of a stream %s", (_case, session, inParty, ticked, row) => {
    expect(pickerRow(session, inParty, ticked)).toEqual(row);
  });

  it.each([
    [[], false, { label: "Pilih 2 Stream LIVE", enabled: false }],
    [[stream("a", "live"), stream("b", "upcoming")], false, { label: "Pilih 2 Stream LIVE", enabled: false }],
    [[stream("a", "live"), stream("b", "live")], false, { label: "Buat Party Group", enabled: true }],
    [[stream("a", "live"), stream("b", "live")], true, { label: "Membuat Party Group...", enabled: false }],
  ])("the submit button for %j (busy %s)", (selected, busy, expected) => {
    expect(submitLabel(selected, busy)).toEqual(expected);
  });
});

describe("party cards", () => {
  it.each([
    [{ reference: true, sync_offset: 0 }, "REFERENCE"],
    [{ sync_offset: -0.256, sync_confidence: 0.914 }, "-0.26s · 91%"],
    [{ sync_offset: 1.5, sync_confidence: 0.5, sync_residual_p95: 0.0349, sync_window_gap: 0.1 }, "+1.50s · 50% · res 0.03"],
    [{ sync_offset: 0, sync_confidence: 1, sync_window_gap: 0.25 }, "+0.00s · 100% · gap 25%"],
  ])("member %j reads %s", (member, line) => {
    expect(memberSyncLine(member)).toBe(line);
  });

  it("the metrics have the drift and duration in whole milliseconds", () => {
    expect(syncMetrics({ attempts: 3, failures: 1, drift_max_seconds: 0.0426, last_duration_ms: 812.6 })).toEqual({
      attempts: 3,
      failures: 1,
      driftMs: 43,
      lastMs: 813,
    });
    expect(syncMetrics(undefined)).toBeNull();
  });

  it.each([
    [{ channel: "  Tenz  ", title: "x" }, "Tenz"],
    [{ title: "Ranked grind | day 3" }, "Ranked grind"],
    [{ title: "Ranked — grind - day 3" }, "Ranked"],
    [{ title: "Nothing to cut here" }, "Nothing to cut here"],
    [{ title: "An extraordinarily long stream title" }, "An extraordinarily long s…"],
    [undefined, ""],
  ])("the short name of %j is %s", (source, name) => {
    expect(sourceShortName(source)).toBe(name);
  });

  it.each([
    ["ready", "Render Klip"],
    ["rendering", "Render Klip"],
    ["failed", "Ulangi Render"],
    ["cancelled", "Ulangi Render"],
    ["completed", null],
  ])("a %s candidate's render button: %s", (status, label) => {
    expect(renderButtonLabel(status)).toBe(label);
  });
});

const segment = (fields: Partial<PartySegment>): PartySegment => ({ start: 0, end: 5, ...fields });

function candidate(fields: Partial<PartyCandidate> = {}): PartyCandidate {
  return {
    candidate_id: "c1",
    party_id: "p1",
    title: "Clutch",
    status: "ready",
    sources: [
      { stream_id: "a", title: "A", width: 1280, height: 720 },
      { stream_id: "b", title: "B", width: 1920, height: 1080 },
      { stream_id: "unused", title: "C", width: 640, height: 360 },
    ],
    timeline: [segment({ source: "a", sources: ["a", "b"], layout: "reaction_grid" })],
    ...fields,
  };
}

describe("render quality", () => {
  it.each([
    // portrait 4:5: min(720, floor(1280 × 4 / 5) = 1024) = 720
    ["portrait, a 720p source", "portrait", candidate(), ["720p"]],
    // 9:16: min(720, floor(1280 × 9 / 16) = 720) = 720
    ["tiktok, a 720p source", "tiktok", candidate(), ["720p"]],
    // landscape: the 1920 × 1080 source alone reaches 1080
    [
      "landscape, only the 1080p source used",
      "landscape",
      candidate({ timeline: [segment({ source: "b", layout: "pov_full" })] }),
      ["1080p", "720p"],
    ],
    // a source named only among the regions counts
    ["a region's source", "square", candidate({ timeline: [segment({ source: "b", regions: [{ source: "unused" }] })] }), []],
    ["no sized source", "tiktok", candidate({ sources: [{ stream_id: "a" }] }), ["4k", "2k", "1080p", "720p"]],
  ])("%s", (_case, preset, given, allowed) => {
    expect(allowedQualities(given, preset)).toEqual(allowed);
  });

  it("a quality the sources cannot fill is sent as auto", () => {
    const settings = { ...DEFAULT_JOB_OPTIONS, output_preset: "portrait" as const };
    expect(renderQualityFor(candidate(), { ...settings, render_quality: "1080p" })).toBe("auto");
    expect(renderQualityFor(candidate(), { ...settings, render_quality: "720p" })).toBe("720p");
    expect(renderQualityFor(candidate(), { ...settings, render_quality: "auto" })).toBe("auto");
  });
});

describe("render arguments and events", () => {
  it("sends empty lists and maps for a candidate without edits, and its anchor when set", () => {
    const settings = { ...DEFAULT_JOB_OPTIONS, video_encoder: "cpu" as const, subtitle_font: "Inter" };
    const args = partyRenderArgs(candidate(), settings, "/out");
    expect(args).toMatchObject({
      partyId: "p1",
      candidateId: "c1",
      manualOverrides: [],
      sourceOffsets: {},
      syncPoints: {},
      renderQuality: "auto",
      renderOutputDir: "/out",
    });
    expect(args).not.toHaveProperty("syncAnchor");
    expect(args.renderOptions).toMatchObject({ subtitle_mode: "on", subtitle_font: "Inter", video_encoder: "cpu" });
    expect(args.renderOptions).not.toHaveProperty("output_preset");
    const edited = partyRenderArgs(
      candidate({ manual_sync_anchor: "b", manual_source_offsets: { a: 0.5 }, manual_overrides: [0] }),
      settings,
      "",
    );
    expect(edited).toMatchObject({ syncAnchor: "b", sourceOffsets: { a: 0.5 }, manualOverrides: [0] });
    expect(candidateAfterRenderSent(candidate(), edited)).toMatchObject({
      status: "rendering",
      progress: 0,
      render_stage: "Queued",
      render_message: "Menunggu tahap render",
      subtitle_status: "pending",
      manual_sync_anchor: "b",
      manual_source_offsets: { a: 0.5 },
    });
  });

  it("the review question lists the reasons one per line; a passed candidate asks nothing", () => {
    expect(reviewQuestion(candidate({ quality_status: "review", quality_reasons: ["Sync lemah", "Audio pecah"] }))).toBe(
      "Quality gate meminta review:\n\nSync lemah\nAudio pecah\n\nTetap render clip ini?",
    );
    expect(reviewQuestion(candidate({ quality_status: "pass" }))).toBeNull();
  });

  it.each([
    [
      "ready",
      { progress: 140, stage: "compose", message: "Menyusun" },
      { status: "rendering", progress: 100, render_stage: "compose", render_message: "Menyusun" },
    ],
    ["rendering", { progress: 40 }, { status: "rendering", progress: 40, render_stage: "Queued" }],
    ["completed", { progress: 10 }, { status: "completed", progress: 100 }],
    ["cancelled", { progress: 10 }, { status: "cancelled", progress: 5 }],
  ])("progress on a %s candidate", (status, event, expected) => {
    const stored = candidate({ status, progress: status === "completed" ? 100 : 5, render_stage: "Queued" });
    expect(candidateWithProgress(stored, event)).toMatchObject(expected);
  });

  it.each([
    [
      "Render Party Clip dibatalkan oleh pengguna.",
      { status: "cancelled", render_stage: "Cancelled", render_message: "Render Party Clip dibatalkan" },
      { notice: "Render Party Clip dibatalkan oleh pengguna." },
    ],
    [
      "Encoder gagal.",
      { status: "failed", render_stage: "Failed", render_message: "Render Party Clip gagal", error: "Encoder gagal." },
      { error: "Encoder gagal." },
    ],
    [undefined, { status: "failed" }, { error: "Render Party Clip gagal." }],
  ])("a failure saying %j", (message, fields, line) => {
    const outcome = candidateAfterFailure(candidate({ status: "rendering" }), message);
    expect(outcome.candidate).toMatchObject(fields);
    expect({ notice: outcome.notice, error: outcome.error }).toEqual({ notice: undefined, error: undefined, ...line });
  });
});

describe("layout preview", () => {
  const ids = ["g", "c1", "c2", "c3", "c4", "c5"];
  const box = (tiles: ReturnType<typeof segmentTiles>) => tiles.map((t) => [t.stream, t.x, t.y, t.width, t.height, t.border]);

  it.each([
    ["gameplay only shows the game", segment({ layout: "gameplay_only", source: "c1", game_source: "g" }), [["g", 0, 0, 1, 1, false]]],
    [
      "gameplay and the speaker",
      segment({ layout: "gaming_speaker", source: "g", camera_sources: ["c1", "c2"], speaker_source: "c2" }),
      [
        ["g", 0, 0, 1, 0.64, false],
        ["c2", 0, 0.64, 1, 0.36, false],
      ],
    ],
    [
      "gameplay and a speaker who is no camera: the first camera",
      segment({ layout: "gaming_speaker", source: "g", camera_sources: ["c1"], speaker_source: "g" }),
      [
        ["g", 0, 0, 1, 0.64, false],
        ["c1", 0, 0.64, 1, 0.36, false],
      ],
    ],
    [
      "all cameras, two of them, speaker first",
      segment({ layout: "gaming_all_cams", source: "g", camera_sources: ["c1", "c2"], speaker_source: "c2" }),
      [
        ["g", 0, 0, 1, 0.62, false],
        ["c2", 0, 0.62, 0.5, 0.38, false],
        ["c1", 0.5, 0.62, 0.5, 0.38, false],
      ],
    ],
    [
      "all cameras, three",
      segment({ layout: "gaming_all_cams", source: "g", camera_sources: ["c1", "c2", "c3"] }),
      [
        ["c1", 0, 0, 1, 0.24, false],
        ["g", 0, 0.24, 1, 0.48, false],
        ["c2", 0, 0.72, 0.5, 0.28, false],
        ["c3", 0.5, 0.72, 0.5, 0.28, false],
      ],
    ],
    [
      "all cameras, five: stacked under the game",
      segment({ layout: "gaming_all_cams", source: "g", camera_sources: ["c1", "c2", "c3", "c4", "c5"] }),
      [["g", 0, 0, 1, 0.58, false], ...["c1", "c2", "c3", "c4", "c5"].map((c, i) => [c, 0, 0.58 + (0.42 * i) / 5, 1, 0.42 / 5, false])],
    ],
    [
      "a gaming layout without cameras stacks its members",
      segment({ layout: "gaming_speaker", source: "g", sources: ["g", "c1"] }),
      [
        ["g", 0, 0, 1, 0.5, false],
        ["c1", 0, 0.5, 1, 0.5, false],
      ],
    ],
    [
      "reaction PiP",
      segment({ layout: "reaction_pip", source: "c1", sources: ["c1", "c2"] }),
      [
        ["c1", 0, 0, 1, 1, false],
        ["c2", 0.575, 0.6759375, 0.4, 0.31, true],
      ],
    ],
    [
      "reaction PiP with one member fills the frame",
      segment({ layout: "reaction_pip", source: "c1", sources: ["c1"] }),
      [["c1", 0, 0, 1, 1, false]],
    ],
    [
      "unknown streams are left out; the main falls back to the first member",
      segment({ layout: "pov_full", source: "nobody", sources: ["x", "c3"] }),
      [["c3", 0, 0, 1, 1, false]],
    ],
    [
      "reaction grid without repeats",
      segment({ layout: "reaction_grid", source: "c1", sources: ["c1", "c2", "c1"] }),
      [
        ["c1", 0, 0, 1, 0.5, false],
        ["c2", 0, 0.5, 1, 0.5, false],
      ],
    ],
  ])("%s", (_case, given, tiles) => {
    const got = box(segmentTiles(given, ids));
    expect(got.length).toBe(tiles.length);
    got.forEach((tile, i) => {
      expect(tile[0]).toBe(tiles[i][0]);
      for (let k = 1; k <= 4; k++) expect(tile[k]).toBeCloseTo(tiles[i][k] as number, 9);
      expect(tile[5]).toBe(tiles[i][5]);
    });
  });

  it("without any source there are no tiles; the longest segment is selected first, the earliest of equals", () => {
    expect(segmentTiles(segment({ layout: "pov_full" }), [])).toEqual([]);
    expect(longestSegmentIndex([segment({ start: 0, end: 4 }), segment({ start: 4, end: 10 }), segment({ start: 10, end: 16 })])).toBe(1);
    expect(longestSegmentIndex([])).toBe(-1);
  });
});

import { describe, expect, it } from "vitest";
import {
  addCorrection,
  applyCorrections,
  CORRECTION_MESSAGES as M,
  describeCorrection,
  headsUpLine,
  newCorrectionId,
  normaliseCorrections,
  type CorrectionForm,
} from "../../../editor/tools/identity/corrections";
import type { AnalysisSample, Correction } from "../../../editor/tools/editTypes";

const samples: AnalysisSample[] = [
  {
    time: 10,
    faces: [
      { id: 1, box: [0.1, 0.2, 0.2, 0.2] },
      { id: 2, box: [0.6, 0.2, 0.2, 0.4], label: "Host" },
    ],
    active_speaker_id: 1,
    focus_strength: 0.3,
  },
  { time: 12, faces: [{ id: 1, box: [0.1, 0.2, 0.2, 0.2] }] },
];
const blank: CorrectionForm = { from: 10, to: 12, layout: "", faceId: "", unknown: false, voiceCluster: "", action: "", target: "" };
const existing: Correction[] = [{ id: "c1", start: 14, end: 15, layout: "smart_center" }];
const add = (form: Partial<CorrectionForm>, list = existing) =>
  addCorrection({ form: { ...blank, ...form }, list, trimStart: 9, trimEnd: 16, sourceDuration: 20, samples, id: "new" });

describe("adding a correction", () => {
  it.each([
    [{ to: 10.09, layout: "smart_center" }, M.tooShort],
    [{ from: Number.NaN, layout: "smart_center" }, M.tooShort],
    [{ from: 8, layout: "smart_center" }, M.outsideTrim],
    [{ to: 16.5, layout: "smart_center" }, M.outsideTrim],
    [{}, M.nothingChosen],
    [{ faceId: " ", voiceCluster: "  " }, M.nothingChosen],
    [{ action: "merge", target: "person_1" }, M.actionIncomplete],
    [{ action: "split", faceId: "1" }, M.actionIncomplete],
    [{ faceId: "7" }, M.faceNotSeen],
    [{ faceId: "2", from: 11, to: 12.5 }, M.faceNotSeen], // face 2 only at 10 s
    [{ from: 14.5, to: 15.5, layout: "source_full" }, M.overlap],
  ] as [Partial<CorrectionForm>, string][])("%j is refused with its message", (form, message) => {
    expect(add(form)).toEqual({ error: message });
  });

  it.each([
    [
      { to: 10.1, layout: "smart_center" },
      { start: 10, end: 10.1, layout: "smart_center" },
    ],
    [{ unknown: true }, { layout: "source_full", active_face_id: null }],
    [
      { unknown: true, layout: "two_speaker_split", faceId: "9" },
      { layout: "two_speaker_split", active_face_id: null },
    ],
    [
      { faceId: "2", voiceCluster: " speaker_1 " },
      { active_face_id: "2", voice_cluster: "speaker_1" },
    ],
    [
      { faceId: "1", action: "merge", target: "person_1" },
      { active_face_id: "1", face_identity_action: "merge", face_identity_target: "person_1" },
    ],
    // touching the existing one at an instant
    [
      { from: 13, to: 14, layout: "single_speaker" },
      { start: 13, end: 14 },
    ],
  ] as [Partial<CorrectionForm>, Partial<Correction>][])("%j is accepted", (form, stored) => {
    const result = add(form);
    expect(result).toHaveProperty("message", M.added);
    const added = (result as { list: Correction[] }).list.find((c) => c.id === "new");
    expect(added).toMatchObject(stored);
  });

  it("keeps the list sorted by start", () => {
    const result = add({ from: 9, to: 10, layout: "smart_center" }) as { list: Correction[] };
    expect(result.list.map((c) => c.id)).toEqual(["new", "c1"]);
    expect(newCorrectionId(1700, () => 0.5)).toBe("correction-1700-iiiii");
  });
});

describe("normalising a loaded list", () => {
  it("keeps the first 100, clamps, drops incomplete and overlapping entries", () => {
    const many = Array.from({ length: 150 }, (_, i) => ({ id: `m${i}`, start: i, end: i + 0.5, layout: "smart_center" }));
    expect(normaliseCorrections(many, 1000)).toHaveLength(100);

    const list = normaliseCorrections(
      [
        { id: "late", start: 18, end: 30, voice_cluster: "v2" },
        { start: 1, end: 2, layout: "bogus", voice_cluster: " " },
        { start: 1, end: 2, face_identity_action: "merge", face_identity_target: "p" }, // no active_face_id member
        { start: 3, end: 3.05, layout: "smart_center" },
        { start: 4, end: 6, active_face_id: null },
        { id: "over", start: 5.5, end: 7, layout: "smart_center" },
        { id: "edge", start: 6.0005, end: 7, active_face_id: 3, face_identity_action: "split", face_identity_target: 4 },
        { start: Number.POSITIVE_INFINITY, end: 8, layout: "smart_center" },
      ],
      20,
    );
    expect(list).toEqual([
      { id: "correction-5", start: 4, end: 6, active_face_id: null },
      { id: "edge", start: 6.0005, end: 7, active_face_id: "3", face_identity_action: "split", face_identity_target: "4" },
      { id: "late", start: 18, end: 20, voice_cluster: "v2" },
    ]);
  });
});

describe("applying corrections to a sample", () => {
  const sample = samples[0]!;
  it("focuses the chosen face, relabels, or unfocuses", () => {
    expect(applyCorrections(sample, [{ id: "x", start: 11, end: 12, layout: "smart_center" }])).toBe(sample);
    const focused = applyCorrections(sample, [
      { id: "x", start: 9, end: 11, active_face_id: "2", voice_cluster: "v9", layout: "single_speaker" },
    ]);
    expect(focused).toMatchObject({
      manual_correction_id: "x",
      layout_override: "single_speaker",
      voice_cluster: "v9",
      active_speaker_id: 2,
      speaker_focused: true,
      mode: "face",
      focus_strength: 0.56,
    });
    expect(focused.center_x).toBeCloseTo(0.7, 9);
    expect(focused.center_y).toBeCloseTo(0.4, 9);

    const relabelled = applyCorrections(sample, [
      { id: "x", start: 9, end: 11, active_face_id: "1", face_identity_action: "merge", face_identity_target: "person_1" },
    ]);
    expect(relabelled.faces!.map((f) => f.id)).toEqual(["person_1", 2]);
    expect(relabelled).toMatchObject({ active_speaker_id: "person_1", focus_face_id: "person_1" });

    const unknown = applyCorrections(sample, [{ id: "x", start: 9, end: 11, active_face_id: null, layout: "source_full" }]);
    expect(unknown).toMatchObject({
      active_speaker_id: null,
      speaker_focused: false,
      mode: "full_frame",
      center_x: 0.5,
      center_y: 0.5,
      focus_strength: 0,
      active_speaker_confidence: 0,
    });
    // Without a face member only the layout and voice change.
    expect(applyCorrections(sample, [{ id: "x", start: 9, end: 11, layout: "smart_center" }])).toMatchObject({
      active_speaker_id: 1,
      layout_override: "smart_center",
    });
  });

  it("describes a correction and the heads-up line", () => {
    const tc = (t: number) => t.toFixed(1);
    expect(describeCorrection({ id: "a", start: 1, end: 2, active_face_id: null, layout: "source_full" }, tc)).toBe(
      "1.0–2.0 · Face Unknown · source full",
    );
    expect(
      describeCorrection(
        { id: "a", start: 1, end: 2, active_face_id: "3", face_identity_action: "merge", face_identity_target: "p1", voice_cluster: "v" },
        tc,
      ),
    ).toBe("1.0–2.0 · Face 3 · merge ke p1 · Voice v");
    expect(headsUpLine({ ...sample, active_speaker_id: 2, active_speaker_confidence: 0.5 }, null)).toBe(
      "Face ID: Host · Voice ID: - · Confidence: 0.50 · Layout: auto",
    );
    expect(headsUpLine({ time: 0, active_speaker_id: -1, layout_override: "source_full" }, "smart_center")).toBe(
      "Face ID: - · Voice ID: - · Confidence: 0.00 · Layout: source_full",
    );
  });
});

// Extra frames and the stream map of the Edit Workspace: frame ids, placement, pressing and
// dragging on the output, the list a re-render sends; the stream map's edits; and both through a
// stored draft and the host's re-render checks (build/bin/tarvoni_stream_map_check --edit).
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { isValidLayoutMap, type LayoutMap } from "../../../common/layoutMap";
import { parseDraft, writeDraft, readDraft, initialClipValues } from "../../../editor/edit/draft";
import { normalizeContext } from "../../../editor/edit/context";
import type { EditValues, ExtraFrame } from "../../../editor/edit/types";
import {
  dragFrame,
  drawnSourceBox,
  endAtPlayhead,
  framePlacement,
  framesForRender,
  newFrame,
  nextFrameId,
  pressedFrame,
  quickPosition,
  startAtPlayhead,
  withWidth,
} from "../../../editor/frames/extraFrames";
import {
  donationBoxWith,
  donationEnd,
  donationStart,
  modeChip,
  newDonation,
  shiftedDonation,
  withCameraBox,
  withDonations,
  withGuestRaised,
  withGuestShown,
  withMode,
} from "../../../editor/frames/streamMapEdit";

/** The host's verdict on each re-render layout map text: "ok" or its refusal text. */
function hostEditVerdicts(maps: unknown[]): string[] {
  const buildDir = resolve(process.env.TARVONI_BUILD_DIR ?? resolve(__dirname, "../../../../build"));
  const tool = resolve(buildDir, "bin/tarvoni_stream_map_check");
  if (!existsSync(tool)) throw new Error(`${tool} is missing: build the host first (make build)`);
  const output = execFileSync(tool, ["--edit"], { input: maps.map((map) => JSON.stringify(map)).join("\n") + "\n", encoding: "utf8" });
  return output.trimEnd().split("\n");
}

const frame = (id: string, extra: Partial<ExtraFrame> = {}): ExtraFrame => ({
  id,
  source_box: [0.1, 0.1, 0.4, 0.3],
  output_box: [0.46, 0.04, 0.5],
  start: 2,
  end: 8,
  border: true,
  ...extra,
});

describe("extra frames", () => {
  it("numbers a new frame past the ids taken and starts it over the trim", () => {
    expect(nextFrameId([frame("frame-1"), frame("frame-3")])).toBe("frame-4");
    expect(nextFrameId([frame("frame-2")])).toBe("frame-3");
    expect(newFrame([], [0, 0, 0.5, 0.5], { start: 3, end: 9 })).toEqual({
      id: "frame-1",
      source_box: [0, 0, 0.5, 0.5],
      output_box: [0.46, 0.04, 0.5],
      start: 3,
      end: 9,
      border: true,
    });
  });

  it("rejects a drawn box under 3 % and rounds the others to 4 decimals", () => {
    expect(drawnSourceBox(0.1, 0.1, 0.12, 0.6)).toBeNull();
    expect(drawnSourceBox(0.7, 0.9, 0.123456, -0.2)).toEqual([0.1235, 0, 0.5765, 0.9]);
  });

  it("places a frame by its source aspect, keeps it inside the canvas with its border", () => {
    // 0.4×0.3 of 1920×1080 = 768×324: aspect 2.370…; 540 px canvas width → border 3.
    const p = framePlacement(frame("f"), 540, 960, 1920, 1080);
    expect(p.border).toBe(3);
    expect(p.width).toBeCloseTo(270);
    expect(p.height).toBeCloseTo(270 / (768 / 324));
    expect(p.x).toBeCloseTo(0.46 * 540);
    // A tall source box at full width is limited by the canvas height, then pushed inside.
    const tall = framePlacement(frame("f", { source_box: [0, 0, 0.1, 1], output_box: [0.9, 0.9, 1], border: false }), 540, 960, 1920, 1080);
    expect(tall.height).toBe(960);
    expect(tall.width).toBeCloseTo(960 * (192 / 1080));
    expect(tall.y).toBe(0);
    expect(tall.x).toBeCloseTo(540 - tall.width);
  });

  it.each([
    ["full width at Kanan atas gets x 0", [0.2, 0.3, 1], 1, 0.04, [0, 0.04, 1]],
    ["centred", [0.2, 0.3, 0.5], 0.5, 0.04, [0.25, 0.04, 0.5]],
    ["right edge keeps 0.04", [0.2, 0.3, 0.5], 1, 1, [0.46, 1, 0.5]],
    ["left stays", [0.2, 0.3, 0.5], 0.04, 1, [0.04, 1, 0.5]],
  ] as const)("quick position: %s", (_name, box, x, y, expected) => {
    const result = quickPosition([...box] as ExtraFrame["output_box"], x, y);
    expected.forEach((value, i) => expect(result[i]).toBeCloseTo(value));
  });

  it("limits the width to 0.1..1 and pulls x back in", () => {
    expect(withWidth([0.8, 0.1, 0.2], 0.5)).toEqual([0.5, 0.1, 0.5]);
    expect(withWidth([0.3, 0.1, 0.2], 0.01)).toEqual([0.3, 0.1, 0.1]);
  });

  it("keeps at least 0.2 s when timing at the playhead", () => {
    expect(startAtPlayhead(frame("f"), 7.95).start).toBeCloseTo(7.8);
    expect(endAtPlayhead(frame("f"), 1).end).toBeCloseTo(2.2);
  });

  it("takes a press on the topmost visible frame, resizing in its corner, and moves or resizes it", () => {
    const frames = [frame("a", { output_box: [0, 0, 0.5] }), frame("b", { output_box: [0.1, 0, 0.5] }), frame("c", { start: 9, end: 10 })];
    const p = framePlacement(frames[1]!, 540, 960, 1920, 1080);
    expect(pressedFrame(frames, 5, 60, 10, 540, 960, 1920, 1080)).toEqual({ index: 1, resize: false });
    expect(pressedFrame(frames, 5, 20, 10, 540, 960, 1920, 1080)).toEqual({ index: 0, resize: false });
    const corner = [p.x + p.width + 2 * p.border - 2, p.y + p.height + 2 * p.border - 2] as const;
    expect(pressedFrame(frames, 5, corner[0], corner[1], 540, 960, 1920, 1080)).toEqual({ index: 1, resize: true });
    expect(pressedFrame(frames, 5, 500, 900, 540, 960, 1920, 1080)).toBeNull();
    // Moving is held to [0, 1 − width] and [0, 0.98]; resizing to [0.1, 1].
    expect(dragFrame(frames[1]!, p, false, 1000, 5000, 540, 960)).toEqual([0.5, 0.98, 0.5]);
    expect(dragFrame(frames[1]!, p, false, -1000, -10, 540, 960)).toEqual([0, 0, 0.5]);
    expect(dragFrame(frames[1]!, p, true, 2000, 0, 540, 960)).toEqual([0, 0, 1]);
    expect(dragFrame(frames[1]!, p, true, -2000, 0, 540, 960)).toEqual([0.1, 0, 0.1]);
  });

  it("sends frames clamped into the trim and leaves out those under 0.2 s", () => {
    const sent = framesForRender(
      [frame("in", { start: 0, end: 20 }), frame("out", { start: 30, end: 40 }), frame("short", { start: 9.9, end: 12 })],
      {
        start: 5,
        end: 10,
      },
    );
    expect(sent.map((f) => [f.id, f.start, f.end])).toEqual([["in", 5, 10]]);
  });
});

describe("stream map edits", () => {
  it("creates a versioned manual map on the first mode choice and keeps the map on later ones", () => {
    const stack = withMode(null, "stack");
    expect(stack).toEqual({
      version: 1,
      manual: true,
      mode: "stack",
      streamer: { box: [0.65, 0.05, 0.3, 0.4], face: [0.7, 0.1, 0.15, 0.2] },
      donations: [],
    });
    expect(isValidLayoutMap(stack)).toBe(true);
    const full = withMode(stack, "camera_full");
    expect(full.streamer).toEqual(stack.streamer);
    expect([modeChip(stack), modeChip(full), modeChip(withMode(stack, "disabled")), modeChip(null)]).toEqual([
      "Tumpuk",
      "Kamera penuh",
      "Nonaktif",
      "Nonaktif",
    ]);
  });

  it("clamps the camera box into the frame and sets the face to it", () => {
    const map = withCameraBox(null, [0.9, -1, 0.3, 0.001]);
    expect(map.streamer).toEqual({ box: [0.7, 0, 0.3, 0.005], face: [0.7, 0, 0.3, 0.005] });
    expect(map.mode).toBe("stack");
    expect(isValidLayoutMap(map)).toBe(true);
  });

  it("hides and raises guest tiles", () => {
    const tile = (x: number) => ({ box: [x, 0.7, 0.1, 0.1] as [number, number, number, number] });
    const map: LayoutMap = { ...withMode(null, "stack"), guests: { tiles: [tile(0), tile(0.2), tile(0.4)] } };
    expect(withGuestShown(map, 1, false).guests!.tiles[1]!.hidden).toBe(true);
    expect(withGuestRaised(map, 2).guests!.tiles.map((t) => t.box[0])).toEqual([0, 0.4, 0.2]);
    expect(withGuestRaised(map, 0)).toBe(map);
  });

  it("adds donations at the playhead within the source, up to 256", () => {
    expect(newDonation(null, 58, 60)).toEqual({ start: 58, end: 60, box: [0.1, 0.7, 0.8, 0.18], kind: "alert" });
    expect(newDonation(null, 70, 60)).toMatchObject({ start: 59.9, end: 60 });
    const full = withDonations(
      null,
      Array.from({ length: 256 }, (_, i) => ({ start: i, end: i + 1, box: [0, 0, 1, 1] as [number, number, number, number] })),
    );
    expect(newDonation(full, 1, 600)).toBeNull();
  });

  it.each([
    ["width 0 stores 0.005", 2, 0, [0.1, 0.7, 0.005, 0.18]],
    ["x past the edge pulls back", 0, 0.95, [0.2, 0.7, 0.8, 0.18]],
    ["height over 1 clamps and y follows", 3, 5, [0.1, 0, 0.8, 1]],
  ] as const)("donation box field: %s", (_name, field, value, expected) => {
    const box = donationBoxWith([0.1, 0.7, 0.8, 0.18], field, value);
    expected.forEach((v, i) => expect(box[i]).toBeCloseTo(v));
  });

  it("keeps donation times ordered and shifts them within the source", () => {
    const d = { start: 10, end: 15, box: [0, 0, 1, 1] as [number, number, number, number] };
    expect(donationStart(d, 20).start).toBeCloseTo(14.9);
    expect(donationEnd(d, 3, 60).end).toBeCloseTo(10.1);
    expect(donationEnd(d, 90, 60).end).toBe(60);
    expect(shiftedDonation(d, 100, 60)).toMatchObject({ start: 55, end: 60 });
    expect(shiftedDonation(d, -100, 60)).toMatchObject({ start: 0, end: 5 });
  });
});

describe("through a draft and the host's checks", () => {
  afterEach(() => localStorage.clear());

  const context = normalizeContext({ start: 0, end: 30, source_duration: 60, source_available: true });

  it("keeps the editor's maps and frames across a stored draft, and the host accepts what is sent", () => {
    let map = withMode(null, "camera_full");
    map = withCameraBox(map, [0.6, 0.1, 0.3, 0.3]);
    map = withDonations(map, [newDonation(map, 12, 60)!]);
    const maps = [withMode(null, "stack"), map, withMode(map, "disabled"), withCameraBox(null, [0.2, 0.2, 0.1, 0.1])];
    const overlays = [newFrame([], drawnSourceBox(0.1, 0.1, 0.5, 0.4)!, { start: 1, end: 29 })];
    for (const layoutMap of maps) {
      const values: EditValues = { ...initialClipValues(context, null), layoutMap, overlays };
      writeDraft("job:1", values);
      const back = initialClipValues(context, readDraft("job:1"));
      expect(back.layoutMap).toEqual(layoutMap);
      expect(back.overlays).toEqual(overlays);
    }
    expect(hostEditVerdicts(maps)).toEqual(["ok", "ok", "ok", "ok"]);
  });

  it("drops a map without its version on reading a draft, as the context's check does", () => {
    const { version: _v, ...unversioned } = withMode(null, "stack");
    const draft = parseDraft(JSON.stringify({ start: 1, end: 2, layoutMap: unversioned }));
    expect(draft).not.toHaveProperty("layoutMap");
    expect(normalizeContext({ layout_map: unversioned }).layout_map).toBeNull();
  });

  it("the host refuses an unknown mode and more than 256 donations", () => {
    const box = [0, 0, 1, 1];
    expect(
      hostEditVerdicts([
        { ...withMode(null, "stack"), mode: "grid" },
        { ...withMode(null, "stack"), donations: Array.from({ length: 257 }, (_, i) => ({ start: i, end: i + 1, box })) },
      ]),
    ).toEqual(["Mode Peta Stream tidak valid.", "Event donasi tidak valid."]);
  });
});

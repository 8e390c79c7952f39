import { describe, expect, it } from "vitest";
import {
  addKeyframeHere,
  applyFraming,
  canvasDragFraming,
  moveSlider,
  newFramingSession,
  sliderPans,
  startRecording,
  stopRecording,
  type FramingEnv,
} from "../../../editor/tools/framing/framingSession";
import type { CropKeyframe } from "../../../editor/tools/editTypes";

const env = (extra: Partial<FramingEnv> = {}): FramingEnv => ({
  cropZoom: 1,
  cropPanX: 0,
  cropPanY: 0,
  cropKeyframes: [],
  playhead: 10,
  videoTime: 10,
  tracked: [0.5, 0.5],
  base: [0.5, 0.5],
  videoSize: [1920, 1080],
  outputAspect: 9 / 16,
  sourceDuration: 60,
  nowMs: 5000,
  ...extra,
});
const earlier: CropKeyframe = { id: "crop-1", time: 4, center_x: 0.4, center_y: 0.5, scale: 1.2, aspect: 0.5625, easing: "smooth" };

describe("framing session", () => {
  it("zoom slider at 2: sets the zoom without keyframes, keys a frame at the playhead with one earlier", () => {
    expect(moveSlider(newFramingSession(), env(), "zoom", 2).patch).toEqual({ cropZoom: 2 });
    expect(moveSlider(newFramingSession(), env(), "panX", -3).patch).toEqual({ cropPanX: -1 });
    const step = moveSlider(newFramingSession(), env({ cropKeyframes: [earlier] }), "zoom", 2);
    expect(step.patch.cropKeyframes!.map((k) => [k.id, k.time, k.scale])).toEqual([
      ["crop-1", 4, 1.2],
      ["crop-5000", 10, 2],
    ]);
  });

  it("a drag previews, its release commits as pans and zoom", () => {
    const preview = applyFraming(newFramingSession(), env(), { center_x: 0.75, center_y: 0.5, scale: 1.5 }, false);
    expect(preview.patch).toEqual({});
    expect(preview.session.manual).toEqual({ center_x: 0.75, center_y: 0.5, scale: 1.5 });
    const committed = applyFraming(preview.session, env(), { center_x: 0.75, center_y: 0.5, scale: 1.5 }, true);
    expect(committed.session.manual).toBeNull();
    expect(committed.patch.cropZoom).toBe(1.5);
    expect(committed.patch.cropPanX).toBeCloseTo(0.5, 9);
    // A centre past the frame's edge is kept inside for the crop.
    const edge = applyFraming(newFramingSession(), env(), { center_x: 1, center_y: 0.5, scale: 1 }, true);
    expect(edge.patch.cropPanX).toBeCloseTo(centreShare(1 - 304 / 1920), 9);
  });

  it("the sliders read the centre in effect while keyframes apply", () => {
    const withKey = env({ cropKeyframes: [earlier], cropPanX: 0.9 });
    expect(sliderPans(newFramingSession(), withKey).panX).toBeCloseTo(-0.2, 9);
    expect(sliderPans(newFramingSession(), env({ cropPanX: 0.9 })).panX).toBe(0.9);
  });

  it("records a motion path while the video plays and stops with a forced point", () => {
    let session = startRecording(newFramingSession(), env());
    let keyframes: CropKeyframe[] = [];
    for (const [t, x] of [
      [10, 0.5],
      [10.05, 0.5],
      [10.1, 0.6],
    ] as const) {
      const step = applyFraming(session, env({ cropKeyframes: keyframes, videoTime: t }), { center_x: x, center_y: 0.5, scale: 1 }, false);
      session = step.session;
      keyframes = step.patch.cropKeyframes ?? keyframes;
    }
    expect(keyframes.map((k) => k.id)).toEqual(["motion-5000-10000", "motion-5000-10100"]);
    expect(keyframes[1]!.center_x).toBeCloseTo(0.5 + 0.1 * 0.28, 9);
    expect(session.manual!.center_x).toBeCloseTo(0.528, 9);
    const stopped = stopRecording(session, env({ cropKeyframes: keyframes, videoTime: 10.12, playhead: 10.12 }));
    expect(stopped.session.motion).toBeNull();
    expect(stopped.patch.cropKeyframes!.map((k) => k.id)).toEqual(["motion-5000-10000", "motion-5000-10120"]);
  });

  it("the keyframe button keys the framing in effect with the chosen easing", () => {
    const step = addKeyframeHere({ ...newFramingSession(), easing: "hold" }, env({ cropZoom: 1.4, cropPanX: -0.5 }));
    expect(step.patch.cropKeyframes).toEqual([
      {
        id: "crop-5000",
        time: 10,
        center_x: 0.25,
        center_y: 0.5,
        scale: 1.4,
        aspect: 9 / 16,
        easing: "hold",
        offset_x: -0.25,
        offset_y: 0,
      },
    ]);
    expect(
      canvasDragFraming({ center_x: 0.5, center_y: 0.5, scale: 1 }, { width: 608, height: 1080 }, 36, -64, [360, 640], [1920, 1080]),
    ).toEqual({
      center_x: 0.5 - 0.1 * (608 / 1920),
      center_y: 0.6,
      scale: 1,
    });
  });
});

// The pan that puts the centre at c from the base 0.5.
const centreShare = (c: number) => (c - 0.5) / 0.5;

// What the framing tool does with a framing the user applies (by dragging the output canvas or
// the crop guide, by a slider, by the keyframe button, or while recording a motion path): the
// session (manual preview, recording, easing, smoothing) and the edit members that change.
import type { CropKeyframe, Easing, ToolEditPatch } from "../editTypes";
import { clamp } from "../../../common/numbers";
import {
  centreToPan,
  clampFraming,
  framingInEffect,
  interpolateKeyframes,
  panToCentre,
  recordMotionPoint,
  setKeyframe,
  startMotion,
  type Framing,
  type MotionState,
} from "./framingMath";

export interface FramingSession {
  /** A framing being dragged and not committed yet. */
  manual: Framing | null;
  motion: MotionState | null;
  easing: Easing;
  smoothing: boolean;
}

export const newFramingSession = (): FramingSession => ({ manual: null, motion: null, easing: "smooth", smoothing: true });

export interface FramingEnv {
  cropZoom: number;
  cropPanX: number;
  cropPanY: number;
  cropKeyframes: readonly CropKeyframe[];
  playhead: number;
  /** The video's own current time (motion points are recorded there). */
  videoTime: number;
  /** The tracked subject centre at the playhead. */
  tracked: readonly [number, number];
  /** The base of the pan mapping: the primary panel's base when the track gives one, else the tracked centre. */
  base: readonly [number, number];
  /** The source video's size (1920 × 1080 until the video says). */
  videoSize: readonly [number, number];
  outputAspect: number;
  sourceDuration: number;
  nowMs: number;
}

export interface FramingStep {
  session: FramingSession;
  patch: ToolEditPatch;
}

export function framingNow(session: FramingSession, env: FramingEnv): Framing {
  return framingInEffect(
    { manual: session.manual, keyframes: env.cropKeyframes, zoom: env.cropZoom, panX: env.cropPanX, panY: env.cropPanY },
    env.playhead,
    env.base,
  );
}

export const keyframeApplies = (env: FramingEnv) => interpolateKeyframes(env.cropKeyframes, env.playhead) !== null;

/** Applies a framing, committed or as a preview. */
export function applyFraming(session: FramingSession, env: FramingEnv, framing: Framing, commit: boolean): FramingStep {
  const f = clampFraming(framing, env.videoSize[0], env.videoSize[1], env.outputAspect);
  if (session.motion) {
    const step = recordMotionPoint(
      session.motion,
      env.cropKeyframes,
      { time: env.videoTime, framing: f, tracked: env.tracked, aspect: env.outputAspect, smooth: session.smoothing },
      env.sourceDuration,
    );
    const manual = commit ? null : (step?.framing ?? f);
    return {
      session: { ...session, manual, motion: step ? step.state : session.motion },
      patch: step ? { cropKeyframes: step.keyframes } : {},
    };
  }
  if (!commit) return { session: { ...session, manual: f }, patch: {} };
  if (keyframeApplies(env)) {
    const cropKeyframes = setKeyframe(
      env.cropKeyframes,
      { id: `crop-${env.nowMs}`, time: env.playhead, framing: f, aspect: env.outputAspect, easing: session.easing, tracked: env.tracked },
      env.sourceDuration,
    );
    return { session: { ...session, manual: null }, patch: { cropKeyframes } };
  }
  return {
    session: { ...session, manual: null },
    patch: { cropPanX: centreToPan(env.base[0], f.center_x), cropPanY: centreToPan(env.base[1], f.center_y), cropZoom: f.scale },
  };
}

export type FramingSlider = "zoom" | "panX" | "panY";

/** A slider moved: keyframes or a recording take a committed framing, else the stored values change. */
export function moveSlider(session: FramingSession, env: FramingEnv, slider: FramingSlider, value: number): FramingStep {
  if (session.motion || keyframeApplies(env)) {
    const current = framingNow(session, env);
    const next = { ...current };
    if (slider === "zoom") next.scale = value;
    else if (slider === "panX") next.center_x = panToCentre(env.base[0], value);
    else next.center_y = panToCentre(env.base[1], value);
    return applyFraming(session, env, next, true);
  }
  if (slider === "zoom") return { session, patch: { cropZoom: clamp(value, 1, 2) } };
  return { session, patch: slider === "panX" ? { cropPanX: clamp(value, -1, 1) } : { cropPanY: clamp(value, -1, 1) } };
}

/** What the pan sliders show: the centre in effect mapped back while keyframes apply or recording, else the stored pans. */
export function sliderPans(session: FramingSession, env: FramingEnv): { panX: number; panY: number } {
  if (!session.motion && !keyframeApplies(env)) return { panX: env.cropPanX, panY: env.cropPanY };
  const current = framingNow(session, env);
  return { panX: centreToPan(env.base[0], current.center_x), panY: centreToPan(env.base[1], current.center_y) };
}

/** "Tambah/Perbarui Keyframe" and the key M: a keyframe at the playhead from the framing in effect. */
export function addKeyframeHere(session: FramingSession, env: FramingEnv): FramingStep {
  const cropKeyframes = setKeyframe(
    env.cropKeyframes,
    {
      id: `crop-${env.nowMs}`,
      time: env.playhead,
      framing: framingNow(session, env),
      aspect: env.outputAspect,
      easing: session.easing,
      tracked: env.tracked,
    },
    env.sourceDuration,
  );
  return { session: { ...session, manual: null }, patch: { cropKeyframes } };
}

export function startRecording(session: FramingSession, env: FramingEnv): FramingSession {
  return { ...session, motion: startMotion(env.nowMs), manual: null };
}

/** Stops recording after a last, forced point from the framing in effect. */
export function stopRecording(session: FramingSession, env: FramingEnv): FramingStep {
  if (!session.motion) return { session, patch: {} };
  const step = recordMotionPoint(
    session.motion,
    env.cropKeyframes,
    {
      time: env.videoTime,
      framing: framingNow(session, env),
      tracked: env.tracked,
      aspect: env.outputAspect,
      smooth: session.smoothing,
      force: true,
    },
    env.sourceDuration,
  );
  return { session: { ...session, motion: null, manual: null }, patch: step ? { cropKeyframes: step.keyframes } : {} };
}

/** "Reset Framing": zoom and pans back to the context's values. */
export const resetFraming = (context: { crop_zoom: number; crop_pan_x: number; crop_pan_y: number }): ToolEditPatch => ({
  cropZoom: context.crop_zoom,
  cropPanX: context.crop_pan_x,
  cropPanY: context.crop_pan_y,
});

/** The drag of the output canvas: the centre moves against the pointer by the crop's share of the frame. */
export function canvasDragFraming(
  start: Framing,
  crop: { width: number; height: number },
  dx: number,
  dy: number,
  display: readonly [number, number],
  videoSize: readonly [number, number],
): Framing {
  return {
    center_x: start.center_x - (dx / Math.max(1, display[0])) * (crop.width / videoSize[0]),
    center_y: start.center_y - (dy / Math.max(1, display[1])) * (crop.height / videoSize[1]),
    scale: start.scale,
  };
}

/** The drag of the crop guide over the source monitor: the centre follows the pointer. */
export function guideDragFraming(start: Framing, dx: number, dy: number, shownVideo: readonly [number, number]): Framing {
  return {
    center_x: start.center_x + dx / Math.max(1, shownVideo[0]),
    center_y: start.center_y + dy / Math.max(1, shownVideo[1]),
    scale: start.scale,
  };
}

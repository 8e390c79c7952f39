// Snapping a chosen time to a frame or a video keyframe, and setting the trim edges or the
// playhead from a time (the rules every trim control shares: fields, buttons, handles, keys).
import { formatTimecode } from "./timecode";

export type SnapMode = "none" | "frame" | "keyframe";
export type PositionTarget = "playhead" | "start" | "end";

/** The minimum trim length kept when one edge is pushed against the other. */
export const MIN_TRIM_GAP = 0.1;

export interface SnapInput {
  mode: SnapMode;
  fps: number;
  duration: number;
  keyframes: readonly number[];
  keyframesWindow: readonly [number, number] | null;
}

export interface Snapped {
  time: number;
  /** What the time was snapped to, or null when it was kept. */
  kind: "frame" | "keyframe" | null;
}

/** Clamps `t` into the source and snaps it by the mode. */
export function snapTime(t: number, input: SnapInput): Snapped {
  const clamped = Math.min(Math.max(0, t), Math.max(0, input.duration));
  if (input.mode === "none") return { time: clamped, kind: null };
  if (input.mode === "keyframe" && input.keyframes.length > 0) {
    const window = input.keyframesWindow;
    if (!window || (clamped >= window[0] && clamped <= window[1])) {
      let best = input.keyframes[0]!;
      for (const keyframe of input.keyframes) {
        if (Math.abs(keyframe - clamped) < Math.abs(best - clamped)) best = keyframe;
      }
      return { time: best, kind: "keyframe" };
    }
  }
  const fps = input.fps > 0 ? input.fps : 30;
  return { time: Math.round(clamped * fps) / fps, kind: "frame" };
}

export interface PositionResult {
  target: PositionTarget;
  time: number;
  /** The status to show, when snapping moved a trim edge by 0.05 s or more. */
  status: string | null;
}

/** Where a time set on a target lands, given the current trim. */
export function positionFor(t: number, target: PositionTarget, trim: { start: number; end: number }, input: SnapInput): PositionResult {
  const snapped = snapTime(t, input);
  let status: string | null = null;
  if (snapped.kind && target !== "playhead" && Math.abs(snapped.time - t) >= 0.05) {
    status = `${target === "start" ? "Awal" : "Akhir"} ditempel ke ${snapped.kind} ${formatTimecode(snapped.time)}`;
  }
  const time =
    target === "start"
      ? Math.min(snapped.time, trim.end - MIN_TRIM_GAP)
      : target === "end"
        ? Math.max(snapped.time, trim.start + MIN_TRIM_GAP)
        : snapped.time;
  return { target, time, status };
}

/** One frame in seconds (0.1 s without a frame rate). */
export function frameStep(fps: number): number {
  return fps > 0 ? 1 / fps : 0.1;
}

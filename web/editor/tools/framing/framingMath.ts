// The framing geometry shared by the framing tool and the output preview: the pan mapping between
// a tracked centre and a pan, the crop rectangle the renderer uses, crop keyframes (normalising,
// interpolating, setting) and the framing in effect at a time. All of it is closed-form, because
// the output preview evaluates it on every animation frame.
import type { CropKeyframe, Easing, FramingFrame, FramingOp, FramingTrack } from "../editTypes";
import { clamp } from "../../../common/numbers";

export interface Framing {
  center_x: number;
  center_y: number;
  scale: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
export const round3 = (value: number) => Math.round(value * 1000) / 1000;

/** Rounds to the nearest integer, halves to the even one (607.5 → 608, 606.5 → 606). */
export function roundHalfEven(value: number): number {
  const floor = Math.floor(value);
  const fraction = value - floor;
  if (Math.abs(fraction - 0.5) > 1e-9) return Math.round(value);
  return floor % 2 === 0 ? floor : floor + 1;
}

/** The centre a pan p gives from a base centre b: below b towards 0 for p < 0, else towards 1. */
export function panToCentre(base: number, pan: number): number {
  const b = clamp(base, 0, 1);
  const p = clamp(pan, -1, 1);
  return p < 0 ? b * (1 + p) : b + (1 - b) * p;
}

/** The pan that puts the centre at c from the base b (inverse of panToCentre). */
export function centreToPan(base: number, centre: number): number {
  const b = clamp(base, 0, 1);
  if (centre < b) return b === 0 ? 0 : (centre - b) / b;
  return b === 1 ? 0 : (centre - b) / (1 - b);
}

/** The crop of a W×H source for a centre, an output aspect and a scale, in source pixels. */
export function cropRect(W: number, H: number, cx: number, cy: number, aspect: number, scale: number): Rect {
  const w0 = Math.max(2, W);
  const h0 = Math.max(2, H);
  const a = clamp(aspect, 0.2, 4);
  const s = clamp(finite(scale) ? scale : 1, 1, 2);
  let width: number;
  let height: number;
  if (w0 / h0 >= a) {
    height = Math.max(2, Math.min(h0, roundHalfEven(h0 / s)));
    width = Math.max(2, roundHalfEven(height * a));
  } else {
    width = Math.max(2, Math.min(w0, roundHalfEven(w0 / s)));
    height = Math.max(2, roundHalfEven(width / a));
  }
  width = Math.min(w0, width);
  height = Math.min(h0, height);
  const x = Math.min(w0 - width, Math.max(0, roundHalfEven(cx * w0 - width / 2)));
  // The framing centre sits 42% down from the crop's top edge.
  const y = Math.min(h0 - height, Math.max(0, roundHalfEven(cy * h0 - height * 0.42)));
  return { x, y, width, height };
}

/** Keeps a framing's centre where its crop stays inside the frame, and its scale in [1, 2]. */
export function clampFraming(framing: Framing, W: number, H: number, aspect: number): Framing {
  const scale = clamp(finite(framing.scale) ? framing.scale : 1, 1, 2);
  const w0 = Math.max(2, W);
  const h0 = Math.max(2, H);
  const crop = cropRect(w0, h0, 0.5, 0.5, aspect, scale);
  const lowX = crop.width / 2 / w0;
  const lowY = (crop.height * 0.42) / h0;
  const highY = Math.max(lowY, (h0 - crop.height * 0.58) / h0);
  return {
    center_x: clamp(finite(framing.center_x) ? framing.center_x : 0.5, lowX, 1 - lowX),
    center_y: clamp(finite(framing.center_y) ? framing.center_y : 0.5, lowY, highY),
    scale,
  };
}

const EASINGS: readonly Easing[] = ["hold", "linear", "smooth"];

/** A keyframe list as the editor keeps it (see the module comment for the rules). */
export function normaliseKeyframes(list: unknown, sourceDuration: number): CropKeyframe[] {
  if (!Array.isArray(list)) return [];
  const duration = Math.max(0, finite(sourceDuration) ? sourceDuration : 0);
  const kept: CropKeyframe[] = [];
  list.forEach((entry, index) => {
    if (!entry || typeof entry !== "object") return;
    const raw = entry as Record<string, unknown>;
    const numbers = [raw.time, raw.center_x, raw.center_y, raw.scale, raw.aspect];
    if (!numbers.every(finite)) return;
    const [time, cx, cy, scale, aspect] = numbers as number[];
    const keyframe: CropKeyframe = {
      id: typeof raw.id === "string" && raw.id ? raw.id : `crop-${index + 1}`,
      time: round3(clamp(time, 0, duration)),
      center_x: clamp(cx, 0, 1),
      center_y: clamp(cy, 0, 1),
      scale: clamp(scale, 0.7, 2),
      aspect: clamp(aspect, 0.2, 4),
      easing: EASINGS.includes(raw.easing as Easing) ? (raw.easing as Easing) : "smooth",
    };
    if (finite(raw.offset_x) && finite(raw.offset_y)) {
      keyframe.offset_x = clamp(raw.offset_x, -1, 1);
      keyframe.offset_y = clamp(raw.offset_y, -1, 1);
    }
    kept.push(keyframe);
  });
  kept.sort((a, b) => a.time - b.time);
  const result: CropKeyframe[] = [];
  for (const keyframe of kept) {
    const last = result[result.length - 1];
    if (last && keyframe.time - last.time < 0.001) continue;
    result.push(keyframe);
  }
  return result;
}

/** The keyframe in effect at t, interpolated; null when no keyframe lies at or before t. */
export function interpolateKeyframes(list: readonly CropKeyframe[], t: number): CropKeyframe | null {
  let earlier: CropKeyframe | null = null;
  let later: CropKeyframe | null = null;
  for (const keyframe of list) {
    if (keyframe.time <= t) earlier = keyframe;
    else {
      later = keyframe;
      break;
    }
  }
  if (!earlier) return null;
  if (!later || earlier.easing === "hold") return earlier;
  const u = clamp((t - earlier.time) / Math.max(0.001, later.time - earlier.time), 0, 1);
  const w = earlier.easing === "smooth" ? u * u * (3 - 2 * u) : u;
  const mix = (a: number, b: number) => a + (b - a) * w;
  const result: CropKeyframe = {
    ...earlier,
    time: t,
    center_x: mix(earlier.center_x, later.center_x),
    center_y: mix(earlier.center_y, later.center_y),
    scale: mix(earlier.scale, later.scale),
    aspect: mix(earlier.aspect, later.aspect),
  };
  if (finite(earlier.offset_x) && finite(earlier.offset_y)) {
    result.offset_x = mix(earlier.offset_x, finite(later.offset_x) ? later.offset_x : earlier.offset_x);
    result.offset_y = mix(earlier.offset_y, finite(later.offset_y) ? later.offset_y : earlier.offset_y);
  }
  return result;
}

/** The framing a keyframe gives over a tracked centre. */
export function keyframeFraming(keyframe: CropKeyframe, tracked: readonly [number, number]): Framing {
  const hasOffsets = finite(keyframe.offset_x) && finite(keyframe.offset_y);
  return {
    center_x: hasOffsets ? clamp(tracked[0] + keyframe.offset_x!, 0, 1) : keyframe.center_x,
    center_y: hasOffsets ? clamp(tracked[1] + keyframe.offset_y!, 0, 1) : keyframe.center_y,
    scale: clamp(keyframe.scale, 1, 2),
  };
}

export interface FramingInputs {
  manual: Framing | null;
  keyframes: readonly CropKeyframe[];
  zoom: number;
  panX: number;
  panY: number;
}

/** The framing in effect at t over a base centre: the manual preview, a keyframe, or the whole-clip values. */
export function framingInEffect(inputs: FramingInputs, t: number, base: readonly [number, number]): Framing {
  if (inputs.manual) return inputs.manual;
  const keyframe = interpolateKeyframes(inputs.keyframes, t);
  if (keyframe) return keyframeFraming(keyframe, base);
  return {
    center_x: panToCentre(base[0], inputs.panX),
    center_y: panToCentre(base[1], inputs.panY),
    scale: clamp(finite(inputs.zoom) ? inputs.zoom : 1, 1, 2),
  };
}

/** Sets a keyframe at t from a framing: it replaces every keyframe within 0.04 s of t. */
export function setKeyframe(
  list: readonly CropKeyframe[],
  entry: { id: string; time: number; framing: Framing; aspect: number; easing: Easing; tracked: readonly [number, number] },
  sourceDuration: number,
): CropKeyframe[] {
  const time = round3(entry.time);
  const keyframe: CropKeyframe = {
    id: entry.id,
    time,
    center_x: entry.framing.center_x,
    center_y: entry.framing.center_y,
    scale: entry.framing.scale,
    aspect: entry.aspect,
    easing: entry.easing,
    offset_x: entry.framing.center_x - entry.tracked[0],
    offset_y: entry.framing.center_y - entry.tracked[1],
  };
  const rest = list.filter((existing) => Math.abs(existing.time - time) > 0.04);
  return normaliseKeyframes([...rest, keyframe], sourceDuration);
}

/**
 * Moves one keyframe to time t (a timeline drag). The list is unchanged when the id is unknown or
 * when t would land on another keyframe, which normalising would then drop: a drag passing over a
 * keyframe never loses it.
 */
export function moveKeyframe(list: readonly CropKeyframe[], id: string, t: number, sourceDuration: number): CropKeyframe[] {
  const moving = list.find((keyframe) => keyframe.id === id);
  if (!moving || !finite(t)) return [...list];
  const time = round3(clamp(t, 0, Math.max(0, finite(sourceDuration) ? sourceDuration : 0)));
  if (list.some((keyframe) => keyframe !== moving && Math.abs(keyframe.time - time) < 0.001)) return [...list];
  return normaliseKeyframes(
    list.map((keyframe) => (keyframe === moving ? { ...keyframe, time } : keyframe)),
    sourceDuration,
  );
}

export const isMotionKeyframe = (keyframe: CropKeyframe) => keyframe.id.startsWith("motion-");

/** The frame of a framing track at t, when the track covers t (with 0.05 s of slack). */
export function trackFrameAt(track: FramingTrack | null, t: number): FramingFrame | null {
  if (!track || !track.frames.length || !(t >= track.start - 0.05 && t <= track.end + 0.05)) return null;
  const index = clamp(Math.round((t - track.start) * track.fps), 0, track.frames.length - 1);
  return track.frames[index] ?? null;
}

/** The crop panel with the largest output area, or null. */
export function primaryPanel(ops: readonly FramingOp[] | undefined): FramingOp | null {
  let best: FramingOp | null = null;
  let bestArea = -1;
  for (const op of ops ?? []) {
    if (op.k !== "c") continue;
    const area = Math.abs((op.rect[2] - op.rect[0]) * (op.rect[3] - op.rect[1]));
    if (area > bestArea) {
      best = op;
      bestArea = area;
    }
  }
  return best;
}

export interface UserFraming {
  manual: Framing | null;
  keyframe: CropKeyframe | null;
  zoom: number;
  panX: number;
  panY: number;
}

/** Whether the user's framing changes anything: a preview, a keyframe, or non-neutral values. */
export function userFramingActive(user: UserFraming): boolean {
  return (
    Boolean(user.manual || user.keyframe) ||
    Math.abs(user.zoom - 1) > 0.0005 ||
    Math.abs(user.panX) > 0.0005 ||
    Math.abs(user.panY) > 0.0005
  );
}

/**
 * The frame's panels with the user framing applied: every crop panel that accepts manual
 * framing gets a new source rectangle for its own output aspect and is drawn over its whole
 * output, without backdrop. Other panels stay as they are.
 */
export function applyUserFraming(frame: FramingFrame, user: UserFraming, W: number, H: number): FramingOp[] {
  const ops = frame.ops ?? [];
  if (!userFramingActive(user)) return ops.slice();
  const tracked: [number, number] = frame.tracked ?? [0.5, 0.5];
  return ops.map((op) => {
    if (op.k !== "c" || op.mok === false) return op;
    const aspect = op.out[0] / Math.max(1, op.out[1]);
    let framing: Framing;
    if (op.lock) {
      const scale = user.manual?.scale ?? user.keyframe?.scale ?? user.zoom;
      framing = { center_x: 0.5, center_y: 0.5, scale };
    } else if (user.manual) framing = user.manual;
    else if (user.keyframe) framing = keyframeFraming(user.keyframe, tracked);
    else {
      const base = op.base ?? tracked;
      framing = { center_x: panToCentre(base[0], user.panX), center_y: panToCentre(base[1], user.panY), scale: user.zoom };
    }
    const crop = cropRect(W, H, framing.center_x, framing.center_y, aspect, clamp(framing.scale, 1, 2));
    return {
      ...op,
      src: [crop.x, crop.y, crop.width, crop.height],
      dest: [0, 0, op.out[0], op.out[1]],
      manual: true,
      bg: false,
      backdrop: undefined,
    };
  });
}

export interface MotionState {
  id: string;
  last: { time: number; ox: number; oy: number; scale: number } | null;
  count: number;
}

export function startMotion(nowMs: number): MotionState {
  return { id: `motion-${nowMs}`, last: null, count: 0 };
}

/**
 * Records one point of a motion path at time t from a framing: skipped (null) when it comes
 * within 0.08 s of the last point without moving; smoothed towards the new values when asked.
 */
export function recordMotionPoint(
  state: MotionState,
  list: readonly CropKeyframe[],
  point: { time: number; framing: Framing; tracked: readonly [number, number]; aspect: number; smooth: boolean; force?: boolean },
  sourceDuration: number,
): { state: MotionState; keyframes: CropKeyframe[]; framing: Framing } | null {
  const t = round3(point.time);
  let ox = point.framing.center_x - point.tracked[0];
  let oy = point.framing.center_y - point.tracked[1];
  let scale = point.framing.scale;
  const last = state.last;
  if (
    !point.force &&
    last &&
    t - last.time < 0.08 &&
    Math.abs(ox - last.ox) < 0.01 &&
    Math.abs(oy - last.oy) < 0.01 &&
    Math.abs(scale - last.scale) < 0.02
  )
    return null;
  if (point.smooth && last) {
    ox = last.ox + (ox - last.ox) * 0.28;
    oy = last.oy + (oy - last.oy) * 0.28;
    scale = last.scale + (scale - last.scale) * 0.28;
  }
  const framing = { center_x: clamp(point.tracked[0] + ox, 0, 1), center_y: clamp(point.tracked[1] + oy, 0, 1), scale };
  const keyframe: CropKeyframe = {
    id: `${state.id}-${Math.round(t * 1000)}`,
    time: t,
    ...framing,
    aspect: point.aspect,
    easing: "smooth",
    offset_x: ox,
    offset_y: oy,
  };
  const rest = list.filter((existing) => Math.abs(existing.time - t) > 0.04);
  return {
    state: { ...state, count: state.count + 1, last: { time: t, ox, oy, scale } },
    keyframes: normaliseKeyframes([...rest, keyframe], sourceDuration),
    framing,
  };
}

/** The crop of a two-speaker split region for one face box, in source pixels. */
export function splitRegion(box: readonly number[], W: number, H: number, regionAspect: number): Rect {
  const [bx, by, bw, bh] = box;
  let width = Math.max(bw * W * 2.7, bh * H * 2.7 * regionAspect);
  let height = width / regionAspect;
  if (width > W) {
    width = W;
    height = width / regionAspect;
  }
  if (height > H) {
    height = H;
    width = height * regionAspect;
  }
  const cx = (bx + bw / 2) * W;
  const cy = (by + bh / 2) * H;
  const x = clamp(cx - width / 2, 0, W - width);
  const y = clamp(cy - height * 0.46, 0, H - height);
  return { x, y, width, height };
}

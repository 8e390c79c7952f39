// Extra frames: up to four boxes of the source shown as picture-in-picture over the output for a
// time range. Their ids, placement on an output canvas, the box drawn on the source monitor,
// the quick positions, moving and resizing on the output preview, and the list a re-render sends.
import { clamp } from "../../common/numbers";
import { normalizeDrawnBox } from "../../common/layoutMap";
import type { ExtraFrame } from "../edit/types";

export const MAX_FRAMES = 4;
/** Frames shorter than this are not sent; the timing buttons keep at least this length. */
export const MIN_FRAME_LENGTH = 0.2;
export const NEW_OUTPUT_BOX: ExtraFrame["output_box"] = [0.46, 0.04, 0.5];

export const TOO_SMALL = "Kotak terlalu kecil — seret lebih lebar di atas area yang ingin ditampilkan";
export const FRAME_ADDED = "Frame ditambahkan — seret kotaknya di preview output untuk memindahkan";
export const FRAME_REDRAWN = "Area frame diganti";

const round4 = (value: number) => Math.round(value * 10000) / 10000;

/** "frame-<n>" with n = count + 1, raised while that id is taken. */
export function nextFrameId(frames: readonly ExtraFrame[]): string {
  const taken = new Set(frames.map((frame) => frame.id));
  let n = frames.length + 1;
  while (taken.has(`frame-${n}`)) n++;
  return `frame-${n}`;
}

export function newFrame(
  frames: readonly ExtraFrame[],
  sourceBox: ExtraFrame["source_box"],
  trim: { start: number; end: number },
): ExtraFrame {
  return {
    id: nextFrameId(frames),
    source_box: sourceBox,
    output_box: [...NEW_OUTPUT_BOX],
    start: trim.start,
    end: trim.end,
    border: true,
  };
}

/** The box between a press and a release on the source (fractions), or null when too small. */
export const drawnSourceBox = (x1: number, y1: number, x2: number, y2: number) => normalizeDrawnBox(x1, y1, x2, y2);

export interface Placement {
  x: number;
  y: number;
  width: number;
  height: number;
  border: number;
}

/** Where a frame sits on an output canvas of w×h for a source video of W×H. */
export function framePlacement(frame: ExtraFrame, w: number, h: number, W: number, H: number): Placement {
  const [, , bw, bh] = frame.source_box;
  const aspect = (Math.max(0.000001, bw) * W) / (Math.max(0.000001, bh) * H);
  const border = frame.border ? Math.max(2, Math.floor(w / 180)) : 0;
  let width = frame.output_box[2] * w;
  let height = width / aspect;
  if (height + 2 * border > h) {
    height = h - 2 * border;
    width = height * aspect;
  }
  const x = Math.min(frame.output_box[0] * w, Math.max(0, w - width - 2 * border));
  const y = Math.min(frame.output_box[1] * h, Math.max(0, h - height - 2 * border));
  return { x, y, width, height, border };
}

export const frameVisibleAt = (frame: ExtraFrame, t: number) => frame.start <= t && t < frame.end;

export type QuickPosition = "Kiri atas" | "Kanan atas" | "Tengah atas" | "Kiri bawah" | "Kanan bawah";
export const QUICK_POSITIONS: readonly [QuickPosition, number, number][] = [
  ["Kiri atas", 0.04, 0.04],
  ["Kanan atas", 1, 0.04],
  ["Tengah atas", 0.5, 0.04],
  ["Kiri bawah", 0.04, 1],
  ["Kanan bawah", 1, 1],
];

/** The output box after a quick position: x 0.5 centres, other x stay 0.04 from the right; y as given. */
export function quickPosition(box: ExtraFrame["output_box"], x: number, y: number): ExtraFrame["output_box"] {
  const width = box[2];
  const nextX = x === 0.5 ? Math.max(0, (1 - width) / 2) : Math.min(x, Math.max(0, 1 - width - 0.04));
  return [nextX, y, width];
}

/** "Lebar di output": 0.1 to 1, x reduced to at most 1 − width. */
export function withWidth(box: ExtraFrame["output_box"], width: number): ExtraFrame["output_box"] {
  const w = clamp(width, 0.1, 1);
  return [Math.min(box[0], 1 - w), box[1], w];
}

/** Start or end at the playhead, keeping at least 0.2 s. */
export const startAtPlayhead = (frame: ExtraFrame, t: number): ExtraFrame => ({
  ...frame,
  start: Math.min(t, frame.end - MIN_FRAME_LENGTH),
});
export const endAtPlayhead = (frame: ExtraFrame, t: number): ExtraFrame => ({ ...frame, end: Math.max(t, frame.start + MIN_FRAME_LENGTH) });

/** The side of the resize square at a frame's bottom-right corner, in canvas pixels. */
export const handleSide = (canvasWidth: number) => Math.max(10, canvasWidth / 40);

export interface FramePress {
  index: number;
  resize: boolean;
}

/** Which visible frame a press at (px, py) canvas pixels takes, topmost first, or null. */
export function pressedFrame(
  frames: readonly ExtraFrame[],
  t: number,
  px: number,
  py: number,
  w: number,
  h: number,
  W: number,
  H: number,
): FramePress | null {
  for (let index = frames.length - 1; index >= 0; index--) {
    const frame = frames[index]!;
    if (!frameVisibleAt(frame, t)) continue;
    const p = framePlacement(frame, w, h, W, H);
    const right = p.x + p.width + 2 * p.border;
    const bottom = p.y + p.height + 2 * p.border;
    if (px < p.x || px > right || py < p.y || py > bottom) continue;
    const side = handleSide(w) * 1.5;
    return { index, resize: px >= right - side && py >= bottom - side };
  }
  return null;
}

/** The output box after dragging by (dx, dy) canvas pixels from the placement at the press. */
export function dragFrame(
  frame: ExtraFrame,
  start: Placement,
  resize: boolean,
  dx: number,
  dy: number,
  w: number,
  h: number,
): ExtraFrame["output_box"] {
  const width = frame.output_box[2];
  if (resize) {
    const next = round4(clamp((start.width + dx) / w, 0.1, 1));
    return [round4(Math.min(frame.output_box[0], 1 - next)), frame.output_box[1], next];
  }
  const x = round4(clamp((start.x + dx) / w, 0, 1 - width));
  const y = round4(clamp((start.y + dy) / h, 0, 0.98));
  return [x, y, width];
}

/** The frames a re-render sends: times clamped into the trim, frames shorter than 0.2 s left out. */
export function framesForRender(frames: readonly ExtraFrame[], trim: { start: number; end: number }): ExtraFrame[] {
  return frames
    .map((frame) => ({ ...frame, start: clamp(frame.start, trim.start, trim.end), end: clamp(frame.end, trim.start, trim.end) }))
    .filter((frame) => frame.end - frame.start >= MIN_FRAME_LENGTH);
}

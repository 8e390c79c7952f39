// Drawing the output preview: the canvas size for an output, source rectangles that reach past the
// frame (the outside filled with the frame mirrored at that edge), the blurred cover backdrop under
// a panel, and the framing-track panels. Four scratch canvases are reused in turn for the blurs.
import type { FramingOp } from "../editTypes";
import { drawBlurred } from "../canvasBlur";
import { cropRect, splitRegion, type Framing } from "./framingMath";

export const PREVIEW_HEIGHT = 640;
const BACKDROP_BLUR = 12;
const BACKDROP_MARGIN = 36; // three times the blur radius

export function previewCanvasSize(output: readonly [number, number]): [number, number] {
  return [Math.max(2, Math.round((PREVIEW_HEIGHT * output[0]) / Math.max(1, output[1]))), PREVIEW_HEIGHT];
}

/** One axis of a source span split into the part before 0, the part inside and the part past the edge. */
export function splitAxis(start: number, length: number, size: number): { from: number; to: number; mirrored: boolean }[] {
  const end = start + length;
  const parts: { from: number; to: number; mirrored: boolean }[] = [];
  if (start < 0) parts.push({ from: start, to: Math.min(0, end), mirrored: true });
  const inFrom = Math.max(0, start);
  const inTo = Math.min(size, end);
  if (inTo > inFrom) parts.push({ from: inFrom, to: inTo, mirrored: false });
  if (end > size) parts.push({ from: Math.max(size, start), to: end, mirrored: true });
  return parts;
}

/**
 * Draws the source rectangle [sx, sy, sw, sh] (may reach outside the W×H frame) into
 * [dx, dy, dw, dh]; outside parts show the frame mirrored at the edge they pass.
 */
export function drawSourceRect(
  ctx: CanvasRenderingContext2D,
  source: CanvasImageSource,
  W: number,
  H: number,
  src: readonly number[],
  dest: readonly number[],
): void {
  const [sx, sy, sw, sh] = src as [number, number, number, number];
  const [dx, dy, dw, dh] = dest as [number, number, number, number];
  if (!(sw > 0 && sh > 0 && dw > 0 && dh > 0)) return;
  const fx = dw / sw;
  const fy = dh / sh;
  for (const xPart of splitAxis(sx, sw, W)) {
    for (const yPart of splitAxis(sy, sh, H)) {
      const pw = xPart.to - xPart.from;
      const ph = yPart.to - yPart.from;
      if (pw <= 0 || ph <= 0) continue;
      // The mirrored part reads the frame next to the edge it passes, reflected.
      const readX = !xPart.mirrored ? xPart.from : xPart.from < 0 ? -xPart.to : 2 * W - xPart.to;
      const readY = !yPart.mirrored ? yPart.from : yPart.from < 0 ? -yPart.to : 2 * H - yPart.to;
      const targetX = dx + (xPart.from - sx) * fx;
      const targetY = dy + (yPart.from - sy) * fy;
      ctx.save();
      ctx.translate(targetX + (xPart.mirrored ? pw * fx : 0), targetY + (yPart.mirrored ? ph * fy : 0));
      ctx.scale(xPart.mirrored ? -1 : 1, yPart.mirrored ? -1 : 1);
      ctx.drawImage(source, clampTo(readX, W - pw), clampTo(readY, H - ph), Math.min(pw, W), Math.min(ph, H), 0, 0, pw * fx, ph * fy);
      ctx.restore();
    }
  }
}

const clampTo = (value: number, high: number) => Math.min(Math.max(0, high), Math.max(0, value));

/** The four scratch canvases, used in turn. */
export class ScratchCanvases {
  private canvases: HTMLCanvasElement[] = [];
  private next = 0;
  take(width: number, height: number): HTMLCanvasElement {
    if (this.canvases.length < 4) this.canvases.push(document.createElement("canvas"));
    const canvas = this.canvases[this.next % this.canvases.length]!;
    this.next = (this.next + 1) % 4;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    return canvas;
  }
}

/**
 * The blurred cover backdrop of a panel: the frame with mirrored margins drawn small, blurred by
 * 12 px, its inner part stretched over the panel and darkened by a 42% black veil.
 */
export function drawCoverBackdrop(
  ctx: CanvasRenderingContext2D,
  source: CanvasImageSource,
  W: number,
  H: number,
  output: readonly [number, number],
  rect: readonly [number, number, number, number],
  scratch: ScratchCanvases,
): void {
  const innerW = Math.max(32, Math.floor(output[0] / 6));
  const innerH = Math.max(32, Math.floor(output[1] / 6));
  const small = scratch.take(innerW + 2 * BACKDROP_MARGIN, innerH + 2 * BACKDROP_MARGIN);
  const smallCtx = small.getContext("2d")!;
  // Cover-fit the frame into the inner part; the margins continue it mirrored.
  const scale = Math.max(innerW / W, innerH / H);
  const sw = innerW / scale;
  const sh = innerH / scale;
  const sx = (W - sw) / 2;
  const sy = (H - sh) / 2;
  const mx = BACKDROP_MARGIN / scale;
  const my = BACKDROP_MARGIN / scale;
  smallCtx.clearRect(0, 0, small.width, small.height);
  drawSourceRect(smallCtx, source, W, H, [sx - mx, sy - my, sw + 2 * mx, sh + 2 * my], [0, 0, small.width, small.height]);
  const blurred = scratch.take(small.width, small.height);
  drawBlurred(blurred, small, BACKDROP_BLUR);
  const [x, y, w, h] = rect;
  ctx.drawImage(blurred, BACKDROP_MARGIN, BACKDROP_MARGIN, innerW, innerH, x, y, w, h);
  ctx.fillStyle = "rgba(0, 0, 0, 0.42)";
  ctx.fillRect(x, y, w, h);
}

export interface PreviewFrameInput {
  ctx: CanvasRenderingContext2D;
  source: CanvasImageSource;
  W: number;
  H: number;
  output: readonly [number, number];
  canvas: readonly [number, number];
  scratch: ScratchCanvases;
}

/** Draws framing-track panels (already carrying the user framing) into the canvas. */
export function drawPanels(input: PreviewFrameInput, ops: readonly FramingOp[]): void {
  const { ctx, source, W, H, output, canvas, scratch } = input;
  const sx = canvas[0] / output[0];
  const sy = canvas[1] / output[1];
  for (const op of ops) {
    const [x0, y0, x1, y1] = op.rect;
    const rect: [number, number, number, number] = [x0 * sx, y0 * sy, (x1 - x0) * sx, (y1 - y0) * sy];
    const panelScale = (rect[2] / Math.max(1, op.out[0]) + rect[3] / Math.max(1, op.out[1])) / 2;
    if (op.bg && op.k !== "c" && op.backdrop) {
      const bw = Math.max(2, Math.round(rect[2]));
      const bh = Math.max(2, Math.round(rect[3]));
      const raw = scratch.take(bw, bh);
      const rawCtx = raw.getContext("2d")!;
      rawCtx.clearRect(0, 0, bw, bh);
      drawSourceRect(rawCtx, source, W, H, op.backdrop.src, [0, 0, bw, bh]);
      const blurred = scratch.take(bw, bh);
      drawBlurred(blurred, raw, Math.max(1, (op.sigma ?? 4) * panelScale));
      ctx.drawImage(blurred, rect[0], rect[1], rect[2], rect[3]);
      ctx.fillStyle = "rgba(0, 0, 0, 0.45)";
      ctx.fillRect(rect[0], rect[1], rect[2], rect[3]);
    } else if (op.bg) {
      drawCoverBackdrop(ctx, source, W, H, op.out, rect, scratch);
    }
    const fx = rect[2] / Math.max(1, op.out[0]);
    const fy = rect[3] / Math.max(1, op.out[1]);
    const [dx, dy, dw, dh] = op.dest;
    drawSourceRect(ctx, source, W, H, op.src, [rect[0] + dx * fx, rect[1] + dy * fy, dw * fx, dh * fy]);
  }
}

/** Draws the frame without panels: full frame, two-speaker split, or the crop of the framing. */
export function drawWithoutPanels(
  input: PreviewFrameInput,
  layout: string,
  faces: readonly { box?: readonly number[] }[],
  framing: Framing,
): void {
  const { ctx, source, W, H, output, canvas } = input;
  const [cw, ch] = canvas;
  if (layout === "source_full") {
    const scale = Math.min(cw / W, ch / H);
    ctx.drawImage(source, 0, 0, W, H, (cw - W * scale) / 2, (ch - H * scale) / 2, W * scale, H * scale);
    return;
  }
  const boxes = faces
    .map((face) => face.box)
    .filter((box): box is number[] => Array.isArray(box) && box.length === 4 && box.every(Number.isFinite));
  if (layout === "two_speaker_split" && boxes.length >= 2) {
    const two = boxes
      .slice()
      .sort((a, b) => b[2]! * b[3]! - a[2]! * a[3]!)
      .slice(0, 2)
      .sort((a, b) => a[0]! + a[2]! / 2 - (b[0]! + b[2]! / 2));
    const regionAspect = cw / (ch / 2);
    two.forEach((box, index) => {
      const region = splitRegion(box, W, H, regionAspect);
      ctx.drawImage(source, region.x, region.y, region.width, region.height, 0, (index * ch) / 2, cw, ch / 2);
    });
    return;
  }
  const crop = cropRect(W, H, framing.center_x, framing.center_y, output[0] / Math.max(1, output[1]), framing.scale);
  ctx.drawImage(source, crop.x, crop.y, crop.width, crop.height, 0, 0, cw, ch);
}

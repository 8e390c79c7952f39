// Layout maps: where the facecam, guest cameras, donation alerts and subtitles sit in a streamer's
// picture, and how a vertical clip is composed from them. The host composes the real output; the
// interface keeps the same rules to check a map before sending it and to draw previews of it.
export type Box = [number, number, number, number];

export type LayoutMode = "stack" | "camera_full" | "gameplay_only" | "disabled";

export interface LayoutMap {
  version: 1;
  manual: boolean;
  mode: LayoutMode;
  streamer?: { box: Box; face?: Box };
  guests?: { tiles: { box: Box; face?: Box; hidden?: boolean }[] };
  donation_box?: Box;
  subtitle_box?: Box;
  donations?: { start: number; end: number; box: Box }[];
}

export interface PlanElement {
  kind: "camera" | "caption" | "gameplay" | "guest" | "donation";
  source: Box;
  destination: Box;
}

export const MAX_GUEST_TILES = 32;
export const MAX_DONATIONS = 256;
const EDGE = 1.0001;
const MODES: readonly string[] = ["stack", "camera_full", "gameplay_only", "disabled"];

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

export function isBox(value: unknown): value is Box {
  if (!Array.isArray(value) || value.length !== 4) return false;
  if (!value.every((n) => typeof n === "number" && Number.isFinite(n))) return false;
  const [x, y, w, h] = value as number[];
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= EDGE && y + h <= EDGE;
}

const optionalBox = (value: unknown) => value === undefined || isBox(value);

function isCamera(value: unknown): boolean {
  return isObject(value) && isBox(value.box) && optionalBox(value.face);
}

export function isValidLayoutMap(value: unknown): value is LayoutMap {
  if (!isObject(value)) return false;
  if (value.version !== 1 || typeof value.manual !== "boolean") return false;
  if (typeof value.mode !== "string" || !MODES.includes(value.mode)) return false;
  if (value.streamer !== undefined && !isCamera(value.streamer)) return false;
  if ((value.mode === "stack" || value.mode === "camera_full") && value.streamer === undefined) return false;
  if (value.guests !== undefined) {
    if (!isObject(value.guests) || !Array.isArray(value.guests.tiles) || value.guests.tiles.length > MAX_GUEST_TILES) return false;
    for (const tile of value.guests.tiles) {
      if (
        !isCamera(tile) ||
        ((tile as Record<string, unknown>).hidden !== undefined && typeof (tile as Record<string, unknown>).hidden !== "boolean")
      )
        return false;
    }
  }
  if (!optionalBox(value.donation_box) || !optionalBox(value.subtitle_box)) return false;
  if (value.donations !== undefined) {
    if (!Array.isArray(value.donations) || value.donations.length > MAX_DONATIONS) return false;
    for (const entry of value.donations) {
      if (!isObject(entry) || !isBox(entry.box)) return false;
      const { start, end } = entry;
      if (typeof start !== "number" || typeof end !== "number" || !Number.isFinite(start) || !Number.isFinite(end)) return false;
      if (!(start >= 0 && start < end)) return false;
    }
  }
  return true;
}

/** The nearest integer; a fraction of exactly one half goes to the even neighbour. */
export function roundHalfEven(value: number): number {
  const floor = Math.floor(value);
  const fraction = value - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return floor % 2 === 0 ? floor : floor + 1;
}

const round4 = (value: number) => Math.round(value * 10000) / 10000;

/** The box between two pointer positions (fractions), or null when it is under 3 % either way. */
export function normalizeDrawnBox(x1: number, y1: number, x2: number, y2: number): Box | null {
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  const [ax, ay, bx, by] = [clamp(x1), clamp(y1), clamp(x2), clamp(y2)];
  const left = Math.min(ax, bx);
  const top = Math.min(ay, by);
  const width = Math.max(ax, bx) - left;
  const height = Math.max(ay, by) - top;
  if (width < 0.03 || height < 0.03) return null;
  return [round4(left), round4(top), round4(width), round4(height)];
}

interface Size {
  width: number;
  height: number;
}

type Rect = [number, number, number, number];

/** The composition of a map into an output frame, in drawing order. */
export function layoutMapPlan(
  map: LayoutMap,
  output: Size,
  source: Size = { width: 1920, height: 1080 },
  donationBox?: Box,
): PlanElement[] {
  const W = output.width;
  const H = output.height;
  const SW = source.width;
  const SH = source.height;
  const elements: PlanElement[] = [];

  const add = (kind: PlanElement["kind"], box: Box, destination: Rect, fit: boolean) => {
    let [sx, sy, sw, sh] = [box[0] * SW, box[1] * SH, box[2] * SW, box[3] * SH];
    let [dx, dy, dw, dh] = destination;
    if (fit && map.manual) {
      const wholeW = Math.max(2, Math.trunc(sw));
      const wholeH = Math.max(2, Math.trunc(sh));
      const scale = Math.min(dw / wholeW, dh / wholeH);
      const fw = Math.min(dw, Math.max(2, roundHalfEven(wholeW * scale)));
      const fh = Math.min(dh, Math.max(2, roundHalfEven(wholeH * scale)));
      dx += Math.floor((dw - fw) / 2);
      dy += Math.floor((dh - fh) / 2);
      dw = fw;
      dh = fh;
      sw = wholeW;
      sh = wholeH;
      sx = Math.trunc(sx);
      sy = Math.trunc(sy);
    } else if (fit) {
      const targetAspect = dw / dh;
      let cw = sw;
      let ch = sh;
      if (sw / sh > targetAspect) cw = sh * targetAspect;
      else ch = sw / targetAspect;
      const cx = sx + sw / 2;
      const cy = sy + sh / 2;
      sx = Math.max(0, roundHalfEven(cx - cw / 2));
      sy = Math.max(0, roundHalfEven(cy - ch / 2));
      sw = Math.max(2, Math.trunc(cw));
      sh = Math.max(2, Math.trunc(ch));
    } else {
      sx = Math.trunc(sx);
      sy = Math.trunc(sy);
      sw = Math.max(2, Math.trunc(sw));
      sh = Math.max(2, Math.trunc(sh));
    }
    sw = Math.min(sw, SW - sx);
    sh = Math.min(sh, SH - sy);
    elements.push({ kind, source: [sx / SW, sy / SH, sw / SW, sh / SH], destination: [dx / W, dy / H, dw / W, dh / H] });
  };

  if (map.mode === "camera_full" && map.streamer) {
    const focus = map.streamer.face ?? map.streamer.box;
    const L = Math.min(SW, (SH * W) / H);
    const faceCentre = (focus[0] + focus[2] / 2) * SW;
    const E = roundHalfEven(Math.min(SW - L, Math.max(0, faceCentre - L / 2)));
    let left = E;
    let separateCaption = false;
    const subtitle = map.subtitle_box;
    if (subtitle) {
      const B = subtitle[0] * SW;
      const P = (subtitle[0] + subtitle[2]) * SW;
      if (B < E || P > E + L) {
        const K = roundHalfEven(Math.min(SW - L, Math.max(0, Math.min(Math.max(E, P - L), B))));
        const faceLeft = focus[0] * SW;
        const faceRight = (focus[0] + focus[2]) * SW;
        const fits = P - B <= L && B >= K && P <= K + L && faceLeft >= K && faceRight <= K + L;
        if (fits) left = K;
        else separateCaption = true;
      }
    }
    add("camera", [left / SW, 0, L / SW, 1], [0, 0, W, H], false);
    if (separateCaption && subtitle) {
      const bandTop = roundHalfEven(subtitle[1] * H);
      const bandHeight = Math.max(2, roundHalfEven(subtitle[3] * H));
      const k = Math.min(1, (subtitle[2] * SW * bandHeight) / W / SH);
      const centre = subtitle[1] + subtitle[3] / 2;
      const top = Math.min(1 - k, Math.max(0, centre - k / 2));
      add("caption", [subtitle[0], top, subtitle[2], k], [0, bandTop, W, bandHeight], false);
    }
    return elements;
  }

  const GH = Math.max(2, roundHalfEven((W * SH) / SW));
  const T = Math.floor((H - GH) / 2);
  const bottomTop = T + GH;
  const BH = H - T - GH;
  add("gameplay", [0, 0, 1, 1], [0, T, W, GH], false);
  if (map.streamer && T > 0) add("camera", map.streamer.box, [0, 0, W, T], true);
  const tiles = (map.guests?.tiles ?? []).filter((tile) => !tile.hidden);
  if (tiles.length > 0 && BH > 0) {
    const n = tiles.length;
    const columns = n <= 2 ? n : n <= 4 ? 2 : 3;
    const rows = Math.ceil(n / columns);
    tiles.forEach((tile, i) => {
      const row = Math.floor(i / columns);
      const column = i % columns;
      const inRow = Math.min(columns, n - row * columns);
      const width = Math.floor(W / inRow);
      const offset = Math.floor((W - width * inRow) / 2);
      const top = bottomTop + Math.floor((row * BH) / rows);
      const bottom = bottomTop + Math.floor(((row + 1) * BH) / rows);
      add("guest", tile.box, [offset + column * width, top, width, bottom - top], true);
    });
  }
  if (donationBox) {
    const boxW = Math.max(2, Math.trunc(donationBox[2] * SW));
    const boxH = Math.max(2, Math.trunc(donationBox[3] * SH));
    const aroundTopBand = tiles.length > 0 || BH <= 0;
    const maxW = aroundTopBand ? roundHalfEven(0.92 * W) : W;
    const maxH = aroundTopBand ? roundHalfEven(0.2 * H) : BH;
    let width = maxW;
    let height = (width * boxH) / boxW;
    if (height > maxH) {
      height = maxH;
      width = (height * boxW) / boxH;
    }
    width = Math.round(width);
    height = Math.round(height);
    const centreY = aroundTopBand ? T : bottomTop + BH / 2;
    const x = Math.floor((W - width) / 2);
    const y = Math.min(H - height, Math.max(0, Math.round(centreY - height / 2)));
    add("donation", donationBox, [x, y, width, height], false);
  }
  return elements;
}

/** The donation box shown at a time: the given one, else the map's entry whose span holds it. */
export function donationBoxAt(map: LayoutMap, seconds: number, given?: Box): Box | undefined {
  if (given) return given;
  return map.donations?.find((entry) => entry.start <= seconds && seconds < entry.end)?.box;
}

/** Draws the composition over a blurred, darkened copy of the whole picture. */
export function drawLayoutMapPreview(
  canvas: HTMLCanvasElement,
  picture: HTMLImageElement | HTMLVideoElement,
  map: LayoutMap,
  output: Size,
  seconds: number,
  donationBox?: Box,
): void {
  const sourceWidth = picture instanceof HTMLVideoElement ? picture.videoWidth : picture.naturalWidth;
  const sourceHeight = picture instanceof HTMLVideoElement ? picture.videoHeight : picture.naturalHeight;
  if (!sourceWidth || !sourceHeight) return;
  const context = canvas.getContext("2d");
  if (!context) return;
  const cw = canvas.width;
  const ch = canvas.height;
  context.save();
  context.filter = `blur(${Math.max(8, cw * 0.03)}px) brightness(45%)`;
  context.drawImage(picture, 0, 0, cw, ch);
  context.restore();
  const plan = layoutMapPlan(map, output, { width: sourceWidth, height: sourceHeight }, donationBoxAt(map, seconds, donationBox));
  for (const element of plan) {
    const [sx, sy, sw, sh] = element.source;
    const [dx, dy, dw, dh] = element.destination;
    context.drawImage(
      picture,
      sx * sourceWidth,
      sy * sourceHeight,
      sw * sourceWidth,
      sh * sourceHeight,
      dx * cw,
      dy * ch,
      dw * cw,
      dh * ch,
    );
  }
}

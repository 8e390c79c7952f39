// The stream map as the Edit Workspace edits it: its mode chip and choice, the map a first mode
// choice creates, the streamer's camera box, guest tiles shown or hidden and their order, and
// donation alert events with their boxes and times. Every map made here carries `version` 1 and
// `manual` true, so the layout-map check of the context and the draft keeps it.
import { clamp } from "../../common/numbers";
import { MAX_DONATIONS, type Box, type LayoutMap, type LayoutMode } from "../../common/layoutMap";

export type Donation = NonNullable<LayoutMap["donations"]>[number] & { kind?: string };

export const MODE_CHOICES: readonly [LayoutMode, string][] = [
  ["disabled", "Layout lama"],
  ["stack", "Peta Stream"],
  ["camera_full", "Kamera penuh"],
];

export function modeChip(map: LayoutMap | null): string {
  if (map?.mode === "stack") return "Tumpuk";
  if (map?.mode === "camera_full") return "Kamera penuh";
  return "Nonaktif";
}

const DEFAULT_CAMERA: Box = [0.65, 0.05, 0.3, 0.4];
const DEFAULT_FACE: Box = [0.7, 0.1, 0.15, 0.2];
export const NEW_DONATION_BOX: Box = [0.1, 0.7, 0.8, 0.18];
export const DONATION_LENGTH = 5;

/** The map after choosing a mode: a default map with that mode when there was none. */
export function withMode(map: LayoutMap | null, mode: LayoutMode): LayoutMap {
  if (map) return { ...map, version: 1, mode };
  return { version: 1, manual: true, mode, streamer: { box: [...DEFAULT_CAMERA], face: [...DEFAULT_FACE] }, donations: [] };
}

/** Width and height within [0.005, 1], x and y kept inside the frame. */
export function clampCameraBox(box: readonly number[]): Box {
  const width = clamp(finiteOr(box[2], 0.005), 0.005, 1);
  const height = clamp(finiteOr(box[3], 0.005), 0.005, 1);
  return [clamp(finiteOr(box[0], 0), 0, 1 - width), clamp(finiteOr(box[1], 0), 0, 1 - height), width, height];
}

const finiteOr = (value: number | undefined, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

/** The camera box set from values (fields, drawing, dragging): the face follows the box. */
export function withCameraBox(map: LayoutMap | null, box: readonly number[]): LayoutMap {
  const b = clampCameraBox(box);
  const base: LayoutMap = map ?? { version: 1, manual: true, mode: "stack" };
  return { ...base, version: 1, streamer: { ...base.streamer, box: b, face: [...b] } };
}

/** The camera box moved (or, at its corner, resized) by a pointer movement in fractions. */
export function movedCameraBox(start: Box, dx: number, dy: number, resize: boolean): Box {
  if (resize) return clampCameraBox([start[0], start[1], start[2] + dx, start[3] + dy]);
  return clampCameraBox([start[0] + dx, start[1] + dy, start[2], start[3]]);
}

export const guestTiles = (map: LayoutMap | null) => map?.guests?.tiles ?? [];

export function withGuestShown(map: LayoutMap, index: number, shown: boolean): LayoutMap {
  const tiles = guestTiles(map).map((tile, i) => (i === index ? { ...tile, hidden: !shown } : tile));
  return { ...map, guests: { ...map.guests, tiles } };
}

/** Swaps a guest tile with the one before it. */
export function withGuestRaised(map: LayoutMap, index: number): LayoutMap {
  const tiles = [...guestTiles(map)];
  if (index <= 0 || index >= tiles.length) return map;
  [tiles[index - 1], tiles[index]] = [tiles[index]!, tiles[index - 1]!];
  return { ...map, guests: { ...map.guests, tiles } };
}

export const donations = (map: LayoutMap | null): Donation[] => (map?.donations ?? []) as Donation[];

/** A donation at the playhead (null at 256 events): 5 s long within the source, an "alert". */
export function newDonation(map: LayoutMap | null, playhead: number, duration: number): Donation | null {
  if (donations(map).length >= MAX_DONATIONS) return null;
  const start = clamp(playhead, 0, Math.max(0, duration - 0.1));
  return { start, end: Math.min(duration, start + DONATION_LENGTH), box: [...NEW_DONATION_BOX], kind: "alert" };
}

export function withDonations(map: LayoutMap | null, list: Donation[]): LayoutMap {
  const base = map ?? withMode(null, "stack");
  return { ...base, version: 1, donations: list };
}

/** A donation's box after one field (0 x, 1 y, 2 width, 3 height) took a value. */
export function donationBoxWith(box: Box, field: 0 | 1 | 2 | 3, value: number): Box {
  const next = [...box] as Box;
  next[field] = clamp(Number.isFinite(value) ? value : 0, 0, 1);
  next[2] = Math.max(0.005, next[2]);
  next[3] = Math.max(0.005, next[3]);
  next[0] = Math.min(next[0], 1 - next[2]);
  next[1] = Math.min(next[1], 1 - next[3]);
  return next;
}

/** "Mulai" within [0, end − 0.1]; "Selesai" within [start + 0.1, duration]. */
export const donationStart = (d: Donation, value: number): Donation => ({ ...d, start: clamp(value, 0, d.end - 0.1) });
export const donationEnd = (d: Donation, value: number, duration: number): Donation => ({
  ...d,
  end: clamp(value, d.start + 0.1, duration),
});

/** A donation shifted in time by a drag, keeping its length, within [0, duration − length]. */
export function shiftedDonation(d: Donation, seconds: number, duration: number): Donation {
  const length = d.end - d.start;
  const start = clamp(d.start + seconds, 0, Math.max(0, duration - length));
  return { ...d, start, end: start + length };
}

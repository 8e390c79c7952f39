// Durations in the settings controls: platform limits, the sliders' non-linear scales, the
// three duration texts, the platform markers and the per-platform compatibility line.

export type PlatformId = "x" | "youtube" | "instagram" | "facebook" | "tiktok";
export type MarkerTone = "cyan" | "error" | "pink" | "blue" | "warn";

export interface PlatformLimit {
  id: PlatformId;
  label: string;
  /** Longest clip the platform accepts, in seconds: a hard limit. */
  longest: number;
  tone: MarkerTone;
  note?: string;
}

export const PLATFORM_LIMITS: readonly PlatformLimit[] = [
  { id: "x", label: "X Premium", longest: 14400, tone: "cyan" },
  { id: "youtube", label: "YouTube Shorts", longest: 180, tone: "error" },
  { id: "instagram", label: "Instagram Reels", longest: 900, tone: "pink" },
  { id: "facebook", label: "Facebook Reels", longest: 90, tone: "blue" },
  { id: "tiktok", label: "TikTok", longest: 3600, tone: "warn", note: "Maksimum 60 menit dari perangkat" },
];

/** A scale from values to track positions (0..1000): points, or one breakpoint. */
export type Scale =
  { points: ReadonlyArray<readonly [value: number, position: number]> } | { breakpoint: number; breakpointPosition: number };

export const TRACK_END = 1000;
const EPSILON = 1e-6;

export const CLIP_DURATION_SCALE: Scale = {
  points: [
    [0, 0],
    [30, 83],
    [60, 167],
    [120, 250],
    [180, 333],
    [300, 417],
    [600, 500],
    [900, 583],
    [1800, 667],
    [3600, 750],
    [7200, 833],
    [10800, 917],
    [14400, 1000],
  ],
};

export const HIGHLIGHT_TOTAL_SCALE: Scale = {
  points: [
    [0, 0],
    [30, 111],
    [60, 222],
    [120, 333],
    [180, 444],
    [300, 556],
    [600, 667],
    [900, 778],
    [1800, 889],
    [3600, 1000],
  ],
};

export const CLIP_DURATION_TICKS = [0, 30, 60, 120, 180, 300, 600, 900, 1800, 3600, 7200, 10800, 14400];
export const HIGHLIGHT_TICKS = [0, 30, 60, 120, 180, 300, 600, 900, 1800, 3600];

function interpolate(points: ReadonlyArray<readonly [number, number]>, x: number, from: 0 | 1): number {
  const to = from === 0 ? 1 : 0;
  if (x <= points[0][from]) return points[0][to];
  const last = points[points.length - 1];
  if (x > last[from]) return last[to];
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    if (x <= b[from]) return a[to] + ((x - a[from]) / Math.max(b[from] - a[from], EPSILON)) * (b[to] - a[to]);
  }
  return last[to];
}

function linear(x: number, x0: number, x1: number, y0: number, y1: number): number {
  return y0 + ((x - x0) / Math.max(x1 - x0, EPSILON)) * (y1 - y0);
}

/** The track position of a value. */
export function toPosition(scale: Scale, value: number, min: number, max: number): number {
  if ("points" in scale) return interpolate(scale.points, value, 0);
  const { breakpoint, breakpointPosition } = scale;
  if (max <= breakpoint) return linear(value, min, max, 0, TRACK_END);
  if (value <= breakpoint) return linear(value, min, breakpoint, 0, breakpointPosition);
  return linear(value, breakpoint, max, breakpointPosition, TRACK_END);
}

/** The value at a track position. */
export function fromPosition(scale: Scale, position: number, min: number, max: number): number {
  if ("points" in scale) return interpolate(scale.points, position, 1);
  const { breakpoint, breakpointPosition } = scale;
  if (max <= breakpoint) return linear(position, 0, TRACK_END, min, max);
  if (position <= breakpointPosition) return linear(position, 0, breakpointPosition, min, breakpoint);
  return linear(position, breakpointPosition, TRACK_END, breakpoint, max);
}

/** Where a value stands on the track, in percent of the span from minimum to maximum. */
export function percentOf(value: number, min: number, max: number, scale?: Scale): number {
  const at = (v: number) => (scale ? toPosition(scale, v, min, max) : v);
  const low = at(min);
  const high = at(max);
  const position = Math.min(high, Math.max(low, at(value)));
  return ((position - low) / Math.max(high - low, EPSILON)) * 100;
}

/** Short form: 45s, 1m 30s, 3m. */
export function shortDuration(seconds: number): string {
  const total = Math.round(seconds);
  if (total < 60) return `${total}s`;
  const minutes = Math.floor(total / 60);
  const rest = total % 60;
  return rest > 0 ? `${minutes}m ${rest}s` : `${minutes}m`;
}

/** Long form in Indonesian: 1 menit 30 detik, 4 jam (remaining seconds dropped from hours). */
export function longDuration(seconds: number): string {
  const total = Math.round(seconds);
  if (total < 60) return `${total} detik`;
  if (total < 3600) {
    const rest = total % 60;
    return rest > 0 ? `${Math.floor(total / 60)} menit ${rest} detik` : `${Math.floor(total / 60)} menit`;
  }
  const minutes = Math.floor((total % 3600) / 60);
  return minutes > 0 ? `${Math.floor(total / 3600)} jam ${minutes} menit` : `${Math.floor(total / 3600)} jam`;
}

/** Tick form: whole hours as 2j, else the short form. */
export function tickDuration(seconds: number): string {
  if (seconds >= 3600 && seconds % 3600 === 0) return `${seconds / 3600}j`;
  return shortDuration(seconds);
}

export interface SliderMarker {
  value: number;
  label: string;
  sublabel?: string;
  platforms: PlatformId[];
  tones: MarkerTone[];
  alignEnd?: boolean;
}

/** The platform markers of a slider whose upper limit is `limit`, merged per whole second. */
export function platformMarkers(limit: number): SliderMarker[] {
  const raw: SliderMarker[] = PLATFORM_LIMITS.map((platform) =>
    platform.longest < limit
      ? {
          value: platform.longest,
          label: platform.label,
          sublabel: longDuration(platform.longest),
          platforms: [platform.id],
          tones: [platform.tone],
        }
      : {
          value: limit,
          label: platform.label,
          sublabel: platform.note ?? `Maks ${longDuration(platform.longest)}`,
          platforms: [platform.id],
          tones: [platform.tone],
          alignEnd: true,
        },
  );
  const merged = new Map<number, SliderMarker>();
  for (const marker of raw) {
    const second = Math.round(marker.value);
    const existing = merged.get(second);
    if (!existing) {
      merged.set(second, { ...marker, platforms: [...marker.platforms], tones: [...marker.tones] });
      continue;
    }
    existing.label = `${existing.label} + ${marker.label}`;
    const sublabels = (existing.sublabel ?? "").split(" · ").filter((s) => s !== "");
    if (marker.sublabel && !sublabels.includes(marker.sublabel)) sublabels.push(marker.sublabel);
    existing.sublabel = sublabels.join(" · ");
    existing.platforms.push(...marker.platforms);
    existing.tones.push(...marker.tones);
    existing.alignEnd = existing.alignEnd || marker.alignEnd;
  }
  return [...merged.values()];
}

export interface PlacedMarker extends SliderMarker {
  percent: number;
  row: 0 | 1;
}

/** Markers inside the range, sorted by position, crowded ones moved to a second row. */
export function placeMarkers(markers: readonly SliderMarker[], min: number, max: number, scale?: Scale): PlacedMarker[] {
  const placed = markers
    .filter((marker) => marker.value >= min && marker.value <= max)
    .map((marker) => ({ ...marker, percent: marker.alignEnd ? 100 : percentOf(marker.value, min, max, scale), row: 0 as 0 | 1 }))
    .sort((a, b) => a.percent - b.percent);
  for (let i = 1; i < placed.length; i++) {
    const previous = placed[i - 1];
    placed[i].row = placed[i].percent - previous.percent < 16 && previous.row === 0 ? 1 : 0;
  }
  return placed;
}

export type CompatTone = "ok" | "warning" | "error";

export interface CompatStatus {
  tone: CompatTone;
  text: string;
}

/** Which platforms refuse clips at least this long (the custom minimum). */
export function durationCompatibility(minimum: number): CompatStatus {
  const refused = PLATFORM_LIMITS.filter((platform) => platform.longest < minimum);
  if (refused.length === 0) return { tone: "ok", text: "" };
  return {
    tone: "error",
    text: `Akan ditolak saat upload ke ${refused
      .map((platform) => `${platform.label} (maks ${shortDuration(platform.longest)})`)
      .join(", ")}.`,
  };
}

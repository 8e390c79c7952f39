// Which render qualities the sources can fill for an output ratio, and what "auto" renders at.
import type { RenderQualityChoice } from "../jobOptions";

export type RenderQuality = Exclude<RenderQualityChoice, "auto">;

export const RENDER_QUALITIES: ReadonlyArray<{ id: RenderQuality; label: string; shortEdge: number }> = [
  { id: "4k", label: "4K", shortEdge: 2160 },
  { id: "2k", label: "2K", shortEdge: 1440 },
  { id: "1080p", label: "1080p", shortEdge: 1080 },
  { id: "720p", label: "720p", shortEdge: 720 },
];

export const OUTPUT_RATIO_LABELS: Readonly<Record<string, string>> = {
  tiktok: "9:16",
  portrait: "4:5",
  square: "1:1",
  landscape: "16:9",
};

export interface SourceSize {
  width: number;
  height: number;
}

export interface QualitySupport {
  /** The qualities the sources fill without scaling up. */
  supported: ReadonlySet<RenderQuality>;
  /** What "auto" renders at: the largest quality the sources fill, at least 720p (a smaller source is scaled up). */
  autoLabel: string;
  /** False when no source is known (then every quality counts as supported). */
  known: boolean;
}

function aspectOf(preset: string): [number, number] {
  switch (preset) {
    case "portrait":
      return [4, 5];
    case "square":
      return [1, 1];
    case "landscape":
      return [16, 9];
    default:
      return [9, 16];
  }
}

export function qualitySupport(preset: string, sources: readonly SourceSize[]): QualitySupport {
  const usable = sources.filter((s) => Number.isFinite(s.width) && Number.isFinite(s.height) && s.width > 0 && s.height > 0);
  if (usable.length === 0) {
    return { supported: new Set(RENDER_QUALITIES.map((q) => q.id)), autoLabel: "per source", known: false };
  }
  const [aw, ah] = aspectOf(preset);
  const edge = Math.max(
    2,
    Math.min(
      ...usable.map(({ width, height }) => {
        const short = Math.min(width, height);
        const long = Math.max(width, height);
        return Math.min(short, Math.floor((long * aw) / ah));
      }),
    ),
  );
  const supported = RENDER_QUALITIES.filter((q) => q.shortEdge <= edge);
  return {
    supported: new Set(supported.map((q) => q.id)),
    autoLabel: supported.length > 0 ? supported[0].label : "720p",
    known: true,
  };
}

// "Generate": checks the sources and settings of the "Video Baru" panel and turns them into
// queue items, one per source and output ratio.
import { withItemRatioFirst, type StoredJobOptions } from "../common/jobOptions";
import { aspectLabel } from "../common/queue/formats";
import { resumeKeyFor } from "../common/queue/resumeKey";
import type { ItemOptions, QueueItem } from "../common/queue/types";

export type SourceKind = "url" | "playlist" | "local";
export const MAX_URLS = 100;

export interface SourceEntry {
  label: string;
  kind: "url" | "local";
  value: string;
}

export interface SourceChannel {
  name: string;
  url?: string;
}

/** An absolute http(s) address with a host. */
export function isValidAddress(text: string): boolean {
  try {
    const url = new URL(text);
    return (url.protocol === "http:" || url.protocol === "https:") && url.hostname !== "";
  } catch {
    return false;
  }
}

export function addressLines(text: string): string[] {
  return text
    .split(/\r?\n|\r/)
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

/** The address lines as sources, or the error the panel shows. */
export function urlSources(text: string): SourceEntry[] | { error: string } {
  const lines = addressLines(text);
  if (lines.length === 0 || lines.some((line) => !isValidAddress(line))) return { error: "Masukkan satu URL valid per baris." };
  if (lines.length > MAX_URLS) return { error: "Maksimum 100 URL per antrean." };
  return lines.map((line) => ({ label: line, kind: "url", value: line }));
}

export function localSource(path: string): SourceEntry | { error: string } {
  if (!path) return { error: "Pilih file video lokal terlebih dahulu." };
  const name = path.split(/[\\/]/).pop() ?? "";
  return { label: name || "Video lokal", kind: "local", value: path };
}

function isYoutubeHost(host: string): "short" | "main" | null {
  const h = host.toLowerCase().replace(/^www\./, "");
  if (h === "youtu.be") return "short";
  if (h === "youtube.com" || h.endsWith(".youtube.com")) return "main";
  return null;
}

/** True for YouTube's short-link host, its main domain or a sub-domain of it. */
export function isYoutubeAddress(address: string): boolean {
  try {
    return isYoutubeHost(new URL(address).hostname) !== null;
  } catch {
    return false;
  }
}

/** The thumbnail of a YouTube video address, when its video id can be read. */
export function youtubeThumbnail(address: string): string | undefined {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return undefined;
  }
  const kind = isYoutubeHost(url.hostname);
  if (!kind) return undefined;
  const segments = url.pathname.split("/").filter((s) => s !== "");
  let id: string | undefined;
  if (kind === "short") id = segments[0];
  else id = url.searchParams.get("v") || (["live", "shorts", "embed"].includes(segments[0]) ? segments[1] : undefined);
  if (!id) return undefined;
  return `https://i.ytimg.com/vi/${encodeURIComponent(id)}/mqdefault.jpg`;
}

/** The output ratios of one submission. */
export function outputRatios(settings: StoredJobOptions): string[] {
  if (Array.isArray(settings.output_variants) && settings.output_variants.length > 0) return [...settings.output_variants];
  const preset = settings.output_preset;
  return [preset === "reels" || preset === "shorts" ? "tiktok" : preset];
}

/** One queue item per source and ratio, all stamped with the same submission time. */
export function buildQueueItems(
  sources: SourceEntry[],
  settings: StoredJobOptions,
  stamp: string,
  channel?: SourceChannel | null,
): QueueItem[] {
  const ratios = outputRatios(settings);
  const items: QueueItem[] = [];
  sources.forEach((source, i) => {
    ratios.forEach((ratio, j) => {
      const options: ItemOptions = withItemRatioFirst({
        ...settings,
        output_preset: ratio as ItemOptions["output_preset"],
        variant_group: `variants-${stamp}-${i}`,
        variant_index: j,
        variant_count: ratios.length,
        smart_layout_enabled: true,
        smart_layout_category: "",
      });
      if (source.kind === "local" && channel) options.source_channel_override = channel;
      const item: QueueItem = {
        id: `queue-${stamp}-${i}-${j}`,
        label: ratios.length > 1 ? `${source.label} · ${aspectLabel(ratio)}` : source.label,
        source: source.kind,
        value: source.value,
        resumeKey: resumeKeyFor(source.value),
        status: "waiting",
        progress: 0,
        options,
        origin: "dashboard",
        customized: false,
        attempt: 0,
      };
      const thumbnail = source.kind === "url" ? youtubeThumbnail(source.value) : undefined;
      if (thumbnail) item.thumbnail = thumbnail;
      items.push(item);
    });
  });
  return items;
}

/** "Custom · 45s–2m 30s" style duration texts. */
export function durationText(seconds: number): string {
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return rest === 0 ? `${minutes}m` : `${minutes}m ${rest}s`;
}

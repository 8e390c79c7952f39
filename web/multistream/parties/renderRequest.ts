// What a Party Clip render asks for: the qualities the candidate's sources can fill, the
// render options taken from the settings, the review question, and the render arguments.
import type { StoredJobOptions } from "../../common/jobOptions";
import { candidateSources, candidateTimeline, type PartySegment } from "../../common/party/candidateReading";
import { asList, num, textList } from "../../common/party/fieldValues";
import type { PartyCandidate } from "../../common/party/partyRecords";

export const QUALITY_SHORT_EDGES: readonly (readonly [quality: string, edge: number])[] = [
  ["4k", 2160],
  ["2k", 1440],
  ["1080p", 1080],
  ["720p", 720],
];

/** The output's width:height parts for the settings' output preset. */
export function outputAspect(preset: unknown): [number, number] {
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

/** The ids that some segment shows, in any of its source fields. */
export function usedStreamIds(timeline: readonly PartySegment[]): Set<string> {
  const used = new Set<string>();
  const add = (value: unknown) => typeof value === "string" && value !== "" && used.add(value);
  for (const segment of timeline) {
    add(segment.source);
    add(segment.game_source);
    textList(segment.sources).forEach(add);
    textList(segment.camera_sources).forEach(add);
    asList<{ source?: unknown }>(segment.regions).forEach((region) => add(region?.source));
    asList<{ source?: unknown }>(segment.speaker_schedule).forEach((entry) => add(entry?.source));
  }
  return used;
}

/**
 * The render qualities the candidate's used sources can fill: each source reaches the short
 * edge of the output it can cover without upscaling (its short edge, or its long edge scaled
 * to the output's aspect); the smallest of these (at least 2) is the limit. Without used
 * sources of known size, every quality.
 */
export function allowedQualities(candidate: PartyCandidate, outputPreset: unknown): string[] {
  const used = usedStreamIds(candidateTimeline(candidate));
  const sized = candidateSources(candidate).filter(
    (source) => used.has(source.stream_id) && num(source.width) > 0 && num(source.height) > 0,
  );
  if (sized.length === 0) return QUALITY_SHORT_EDGES.map(([quality]) => quality);
  const [wide, high] = outputAspect(outputPreset);
  const reach = sized.map((source) => {
    const short = Math.min(num(source.width), num(source.height));
    const long = Math.max(num(source.width), num(source.height));
    return Math.min(short, Math.floor((long * wide) / high));
  });
  const limit = Math.max(2, Math.min(...reach));
  return QUALITY_SHORT_EDGES.filter(([, edge]) => edge <= limit).map(([quality]) => quality);
}

export function renderQualityFor(candidate: PartyCandidate, settings: Pick<StoredJobOptions, "render_quality" | "output_preset">): string {
  const chosen = settings.render_quality;
  return chosen === "auto" || allowedQualities(candidate, settings.output_preset).includes(chosen) ? chosen : "auto";
}

const RENDER_OPTION_FIELDS = [
  "subtitle_position",
  "subtitle_font",
  "subtitle_color",
  "subtitle_highlight_color",
  "subtitle_highlight",
  "subtitle_vocabulary",
  "subtitle_translate_indonesian",
  "subtitle_display_mode",
  "subtitle_target_language",
  "whisper_model",
  "video_encoder",
] as const;

export function partyRenderOptions(settings: StoredJobOptions): Record<string, unknown> {
  const options: Record<string, unknown> = { subtitle_mode: "on" };
  for (const field of RENDER_OPTION_FIELDS) options[field] = settings[field];
  return options;
}

/** The question the quality gate's "review" asks before a render, or null. */
export function reviewQuestion(candidate: PartyCandidate): string | null {
  if (candidate.quality_status !== "review") return null;
  return ["Quality gate meminta review:", "", ...textList(candidate.quality_reasons), "", "Tetap render clip ini?"].join("\n");
}

export interface PartyRenderArgs {
  partyId: string;
  candidateId: string;
  timeline: unknown;
  manualOverrides: unknown;
  sourceOffsets: unknown;
  syncAnchor?: string;
  syncPoints: unknown;
  renderQuality: string;
  renderOptions: Record<string, unknown>;
  renderOutputDir: string;
}

const mapOr = (value: unknown): Record<string, unknown> =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

export function partyRenderArgs(candidate: PartyCandidate, settings: StoredJobOptions, renderOutputDir: string): PartyRenderArgs {
  const anchor = typeof candidate.manual_sync_anchor === "string" && candidate.manual_sync_anchor !== "" ? candidate.manual_sync_anchor : undefined;
  return {
    partyId: String(candidate.party_id ?? ""),
    candidateId: candidate.candidate_id,
    timeline: asList(candidate.timeline),
    manualOverrides: asList(candidate.manual_overrides),
    sourceOffsets: mapOr(candidate.manual_source_offsets),
    ...(anchor ? { syncAnchor: anchor } : {}),
    syncPoints: mapOr(candidate.manual_sync_points),
    renderQuality: renderQualityFor(candidate, settings),
    renderOptions: partyRenderOptions(settings),
    renderOutputDir,
  };
}

// What a Party Clip render asks for: the qualities the candidate's sources can fill, the
// render options taken from the settings, the review question, and the render arguments.
import { RENDER_QUALITIES, qualitySupport } from "../../common/controls/renderQuality";
import type { StoredJobOptions } from "../../common/jobOptions";
import { isPlainObject } from "../../common/storage";
import { candidateSources, candidateTimeline, type PartySegment } from "../../common/party/candidateReading";
import { asList, num, textList } from "../../common/fieldValues";
import type { PartyCandidate } from "../../common/party/partyRecords";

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
 * The render qualities the candidate's used sources can fill for the output preset (see
 * `qualitySupport`); without used sources of known size, every quality.
 */
export function allowedQualities(candidate: PartyCandidate, outputPreset: unknown): string[] {
  const used = usedStreamIds(candidateTimeline(candidate));
  const sizes = candidateSources(candidate)
    .filter((source) => used.has(source.stream_id))
    .map((source) => ({ width: num(source.width), height: num(source.height) }));
  const { supported } = qualitySupport(String(outputPreset), sizes);
  return RENDER_QUALITIES.filter(({ id }) => supported.has(id)).map(({ id }) => id);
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

const mapOr = (value: unknown): Record<string, unknown> => (isPlainObject(value) ? value : {});

export function partyRenderArgs(candidate: PartyCandidate, settings: StoredJobOptions, renderOutputDir: string): PartyRenderArgs {
  const anchor =
    typeof candidate.manual_sync_anchor === "string" && candidate.manual_sync_anchor !== "" ? candidate.manual_sync_anchor : undefined;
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

// The rules of parties and their Party Clip candidates, as pure functions: the vocabulary, the
// create form's checks and stream picker, the render quality a candidate's sources can reach,
// the render arguments, how render events change a candidate, and the layout preview tiles of
// a timeline segment.
import type { StoredJobOptions } from "../../common/jobOptions";
import type { StreamSession } from "../sessions";
import type { Party, PartyCandidate } from "../eventIntake";

export type CandidateStatus = "ready" | "rendering" | "completed" | "failed" | "cancelled";

export const CANDIDATE_STATUS_LABELS: Readonly<Record<string, string>> = {
  ready: "Siap render",
  rendering: "Merender",
  completed: "Selesai",
  failed: "Gagal",
  cancelled: "Dibatalkan",
};

export const PHASE_LABELS: Readonly<Record<string, string>> = {
  SETUP: "Pembuka",
  ACTION: "Aksi",
  PEAK: "Puncak",
  REACTION: "Reaksi",
  RESOLUTION: "Penutup",
};

export const SEGMENT_LAYOUT_LABELS: Readonly<Record<string, string>> = {
  gameplay_only: "Gameplay",
  gaming_speaker: "Gameplay + kamera",
  gaming_all_cams: "Gameplay + semua kamera",
  pov_full: "Satu POV",
  reaction_full: "Reaksi terbaik",
  reaction_pip: "PiP reaksi",
  reaction_grid: "POV bertumpuk",
};

export const PARTY_MODES: readonly (readonly [value: string, label: string])[] = [
  ["auto_director", "Auto Director"],
  ["gameplay_multi_reaction", "Gameplay → Multi-Cam Reaction"],
  ["gameplay_best_reaction", "Gameplay → Best Reaction"],
  ["gameplay_reaction_pip", "Gameplay + Reaction PiP"],
  ["custom", "Custom"],
];
export const DEFAULT_PARTY_MODE = "auto_director";

export const GAMEPLAY_DIRECTORS: readonly (readonly [value: string, option: string, hint: string])[] = [
  ["auto", "Auto · Deteksi jenis POV", "Membandingkan kemiripan visual dan variasi aksi setiap POV."],
  ["stable", "Stable POV · Gameplay tetap", "Cocok untuk arena atau broadcast statis; hanya facecam yang berganti."],
  ["dynamic", "Dynamic POV · Ikuti aksi", "Cocok untuk FPS, battle royale, racing, atau POV pemain yang berbeda."],
];
export const isGameplayDirector = (value: unknown): value is string => GAMEPLAY_DIRECTORS.some(([known]) => known === value);

export const SOURCE_COLOURS = ["#d9ff57", "#7dd3fc", "#f9a8d4", "#fcd34d", "#c4b5fd", "#86efac"] as const;

export const labelOf = (table: Readonly<Record<string, string>>, value: unknown): string =>
  table[String(value ?? "")] ?? String(value ?? "");

// ---- reading candidates -------------------------------------------------------------------

export interface PartySource {
  stream_id: string;
  title?: string;
  channel?: string;
  role?: string;
  width?: number;
  height?: number;
  [field: string]: unknown;
}

export interface PartySegment {
  start: number;
  end: number;
  phase?: string;
  layout?: string;
  source?: string;
  sources?: string[];
  game_source?: string;
  camera_sources?: string[];
  speaker_source?: string;
  regions?: { source?: string }[];
  speaker_schedule?: { source?: string }[];
  [field: string]: unknown;
}

const asList = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const textList = (value: unknown): string[] => asList<unknown>(value).filter((entry): entry is string => typeof entry === "string");
const num = (value: unknown, fallback = 0): number => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

export function candidateSources(candidate: PartyCandidate): PartySource[] {
  return asList<PartySource>(candidate.sources).filter((source) => source && typeof source.stream_id === "string");
}

export function candidateTimeline(candidate: PartyCandidate): PartySegment[] {
  return asList<PartySegment>(candidate.timeline).filter((segment) => segment && typeof segment === "object");
}

/** The colour of the source at this position of the candidate's sources (six, then again). */
export const sourceColour = (index: number): string => SOURCE_COLOURS[((index % 6) + 6) % 6];

export function colourOfStream(candidate: PartyCandidate, streamId: string): string {
  const index = candidateSources(candidate).findIndex((source) => source.stream_id === streamId);
  return index < 0 ? "#444" : sourceColour(index);
}

const TITLE_SEPARATORS = [" | ", " — ", " – ", " - "];

/** The channel, else the title up to its first separator, at most 26 characters. */
export function sourceShortName(source: Pick<PartySource, "channel" | "title"> | undefined): string {
  let name = typeof source?.channel === "string" && source.channel.trim() !== "" ? source.channel : "";
  if (!name) {
    const title = typeof source?.title === "string" ? source.title : "";
    const cut = TITLE_SEPARATORS.map((separator) => title.indexOf(separator)).filter((at) => at >= 0);
    name = cut.length > 0 ? title.slice(0, Math.min(...cut)) : title;
  }
  const chars = [...name.trim()];
  return chars.length > 26 ? `${chars.slice(0, 25).join("")}…` : chars.join("");
}

/** The index of the longest segment (the earliest of equal ones), -1 without segments. */
export function longestSegmentIndex(timeline: readonly PartySegment[]): number {
  let best = -1;
  let length = -Infinity;
  timeline.forEach((segment, index) => {
    const own = num(segment.end) - num(segment.start);
    if (own > length) {
      best = index;
      length = own;
    }
  });
  return best;
}

// ---- the create form ----------------------------------------------------------------------

export const PARTY_MESSAGES = {
  tooFew: "Pilih minimal 2 stream LIVE.",
  notLive: "Tunggu semua stream berstatus LIVE sebelum membuat Party Sync.",
  noName: "Party Name wajib diisi.",
  created: "Party Group dibuat. Sync audio berjalan di background.",
  resynced: "Party Sync dijalankan ulang memakai buffer terbaru.",
  nvenc: "Party Clip belum memiliki compositor CUDA. Pilih Auto atau CPU; NVENC strict tidak akan memakai fallback CPU.",
  renderQueued: "Party Clip masuk render queue. Capture livestream tetap diprioritaskan.",
  renderCancelled: "Render Party Clip dibatalkan.",
  renderFailed: "Render Party Clip gagal.",
} as const;

export const NAME_LIMIT = 80;

/** Why the form cannot create a party, or null. */
export function createPartyProblem(selected: readonly StreamSession[], name: string): string | null {
  if (selected.length < 2) return PARTY_MESSAGES.tooFew;
  if (selected.some((session) => session.status !== "live")) return PARTY_MESSAGES.notLive;
  if (name.trim() === "") return PARTY_MESSAGES.noName;
  return null;
}

/** The streams the picker offers: every watched stream that is neither stopped nor finished. */
export function pickableStreams(sessions: readonly StreamSession[]): StreamSession[] {
  return sessions.filter((session) => session.status !== "stopped" && session.status !== "finished");
}

export function streamsInParties(parties: readonly Party[]): Set<string> {
  return new Set(parties.flatMap((party) => textList(party.stream_ids)));
}

export interface PickerRow {
  line: string;
  disabled: boolean;
}

/** One stream of the picker: its line and whether its box can be ticked. */
export function pickerRow(session: StreamSession, inParty: boolean, ticked: boolean): PickerRow {
  if (inParty) return { line: "Sudah masuk Party Group", disabled: true };
  if (session.status === "live") return { line: "LIVE · siap Party Sync", disabled: false };
  return { line: `${session.status} · tunggu capture aktif`, disabled: !ticked };
}

export function submitLabel(selected: readonly StreamSession[], busy: boolean): { label: string; enabled: boolean } {
  if (busy) return { label: "Membuat Party Group...", enabled: false };
  if (selected.length >= 2 && selected.every((session) => session.status === "live")) return { label: "Buat Party Group", enabled: true };
  return { label: "Pilih 2 Stream LIVE", enabled: false };
}

// ---- party cards --------------------------------------------------------------------------

const signed = (value: number, digits: number) => `${value >= 0 ? "+" : ""}${value.toFixed(digits)}`;

/** A member's sync line: "REFERENCE", else offset, confidence, residual and a large window gap. */
export function memberSyncLine(member: Record<string, unknown>): string {
  if (member.reference === true) return "REFERENCE";
  let line = `${signed(num(member.sync_offset), 2)}s · ${Math.round(num(member.sync_confidence) * 100)}%`;
  if (typeof member.sync_residual_p95 === "number") line += ` · res ${member.sync_residual_p95.toFixed(2)}`;
  if (typeof member.sync_window_gap === "number" && member.sync_window_gap > 0.1) line += ` · gap ${Math.round(member.sync_window_gap * 100)}%`;
  return line;
}

export function partyModeLine(party: Party): string {
  const mode = String(party.mode ?? "").replaceAll("_", " ");
  const director = String(party.gameplay_director_mode ?? "").toUpperCase();
  return `${mode} · Gameplay ${director} · Smart Audio ${party.smart_audio ? "ON" : "OFF"}`;
}

export interface SyncMetrics {
  attempts: number;
  failures: number;
  driftMs: number;
  lastMs: number;
}

/** The sync metrics in whole milliseconds, or null without them. */
export function syncMetrics(metrics: unknown): SyncMetrics | null {
  if (!metrics || typeof metrics !== "object") return null;
  const m = metrics as Record<string, unknown>;
  return { attempts: num(m.attempts), failures: num(m.failures), driftMs: Math.round(num(m.drift_max_seconds) * 1000), lastMs: Math.round(num(m.last_duration_ms)) };
}

export function syncMetricsLine(metrics: unknown): string | null {
  const m = syncMetrics(metrics);
  return m && `Sync #${m.attempts} · gagal ${m.failures} · drift maks ${m.driftMs}ms · ${m.lastMs}ms`;
}

/** Parties syncing or candidates rendering: multi-stream work that an update must wait for. */
export function partyWorkRunning(parties: readonly Party[], candidates: readonly PartyCandidate[]): boolean {
  return parties.some((party) => party.status === "syncing") || candidates.some((candidate) => candidate.status === "rendering");
}

export function viralTone(percent: number): "lime" | "amber" | "red" {
  return percent >= 70 ? "lime" : percent >= 50 ? "amber" : "red";
}

// ---- rendering ----------------------------------------------------------------------------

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

/** The stored candidate once its render was accepted: the edits sent, and queued. */
export function candidateAfterRenderSent(stored: PartyCandidate, args: PartyRenderArgs): PartyCandidate {
  return {
    ...stored,
    timeline: args.timeline,
    manual_overrides: args.manualOverrides,
    manual_source_offsets: args.sourceOffsets,
    manual_sync_anchor: args.syncAnchor,
    manual_sync_points: args.syncPoints,
    status: "rendering",
    progress: 0,
    render_stage: "Queued",
    render_message: "Menunggu tahap render",
    subtitle_status: "pending",
  };
}

const ENDED: ReadonlySet<string> = new Set(["completed", "failed", "cancelled"]);

/** "party_render_progress": a candidate not yet ended renders, taking what the event carries. */
export function candidateWithProgress(candidate: PartyCandidate, event: Record<string, unknown>): PartyCandidate {
  if (ENDED.has(String(candidate.status))) return candidate;
  const given = (value: unknown) => typeof value === "string" && value !== "";
  return {
    ...candidate,
    status: "rendering",
    ...(typeof event.progress === "number" && Number.isFinite(event.progress) ? { progress: Math.max(0, Math.min(100, event.progress)) } : {}),
    ...(given(event.stage) ? { render_stage: event.stage } : {}),
    ...(given(event.message) ? { render_message: event.message } : {}),
    ...(given(event.subtitle_status) ? { subtitle_status: event.subtitle_status } : {}),
  };
}

/** "party_render_failed": cancelled when the message says so (a notice), else failed (an error). */
export function candidateAfterFailure(
  candidate: PartyCandidate,
  message: string | undefined,
): { candidate: PartyCandidate; notice?: string; error?: string } {
  const cancelled = (message ?? "").toLowerCase().includes("dibatalkan");
  const next: PartyCandidate = {
    ...candidate,
    status: cancelled ? "cancelled" : "failed",
    render_stage: cancelled ? "Cancelled" : "Failed",
    render_message: cancelled ? "Render Party Clip dibatalkan" : "Render Party Clip gagal",
    error: message ?? null,
  };
  return cancelled
    ? { candidate: next, notice: message || PARTY_MESSAGES.renderCancelled }
    : { candidate: next, error: message || PARTY_MESSAGES.renderFailed };
}

/** The candidate's main render button: its label, or null once completed. */
export function renderButtonLabel(status: unknown): string | null {
  if (status === "completed") return null;
  return status === "failed" || status === "cancelled" ? "Ulangi Render" : "Render Klip";
}

// ---- layout preview -----------------------------------------------------------------------

export interface Tile {
  stream: string;
  x: number;
  y: number;
  width: number;
  height: number;
  border: boolean;
}

const tile = (stream: string, x: number, y: number, width: number, height: number, border = false): Tile => ({
  stream,
  x,
  y,
  width,
  height,
  border,
});

const stacked = (streams: readonly string[], top = 0, band = 1): Tile[] =>
  streams.map((stream, i) => tile(stream, 0, top + (band * i) / streams.length, 1, band / streams.length));

const unique = (list: readonly string[]): string[] => [...new Set(list)];

/** The tiles of one segment in a 9:16 frame, as fractions of it. */
export function segmentTiles(segment: PartySegment, sourceIds: readonly string[]): Tile[] {
  const known = new Set(sourceIds);
  const isKnown = (value: unknown): value is string => typeof value === "string" && known.has(value);
  const members = textList(segment.sources).filter(isKnown);
  const main = isKnown(segment.source) ? segment.source : (members[0] ?? sourceIds[0]);
  if (!main) return [];
  const game = isKnown(segment.game_source) ? segment.game_source : main;
  const cameras = textList(segment.camera_sources).filter(isKnown);
  const speaker = isKnown(segment.speaker_source) && cameras.includes(segment.speaker_source) ? segment.speaker_source : cameras[0];
  const layout = segment.layout;

  if (layout === "gameplay_only") return [tile(game, 0, 0, 1, 1)];
  if (layout === "gaming_speaker" && speaker) return [tile(game, 0, 0, 1, 0.64), tile(speaker, 0, 0.64, 1, 0.36)];
  if (layout === "gaming_all_cams" && cameras.length > 0) {
    const ordered = unique([speaker ?? cameras[0], ...cameras]);
    switch (ordered.length) {
      case 1:
        return [tile(game, 0, 0, 1, 0.64), tile(ordered[0], 0, 0.64, 1, 0.36)];
      case 2:
        return [tile(game, 0, 0, 1, 0.62), tile(ordered[0], 0, 0.62, 0.5, 0.38), tile(ordered[1], 0.5, 0.62, 0.5, 0.38)];
      case 3:
        return [
          tile(ordered[0], 0, 0, 1, 0.24),
          tile(game, 0, 0.24, 1, 0.48),
          tile(ordered[1], 0, 0.72, 0.5, 0.28),
          tile(ordered[2], 0.5, 0.72, 0.5, 0.28),
        ];
      case 4:
        return [
          tile(ordered[0], 0, 0, 0.5, 0.24),
          tile(ordered[1], 0.5, 0, 0.5, 0.24),
          tile(game, 0, 0.24, 1, 0.48),
          tile(ordered[2], 0, 0.72, 0.5, 0.28),
          tile(ordered[3], 0.5, 0.72, 0.5, 0.28),
        ];
      default:
        return [tile(game, 0, 0, 1, 0.58), ...stacked(ordered, 0.58, 0.42)];
    }
  }
  const shown = members.length > 0 ? members : [main];
  if (layout === "pov_full" || layout === "reaction_full" || shown.length === 1) return [tile(main, 0, 0, 1, 1)];
  if (layout === "reaction_pip") {
    const second = shown.find((stream) => stream !== main);
    return second ? [tile(main, 0, 0, 1, 1), tile(second, 0.575, 0.6759375, 0.4, 0.31, true)] : [tile(main, 0, 0, 1, 1)];
  }
  return stacked(unique(shown));
}

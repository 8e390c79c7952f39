// A Party Clip candidate as its editors change it: the reference stream, each stream's time at a
// clip time, manual offsets within their buffer, sync points turned into offsets, the segment's
// main source and cameras, moving a boundary and splitting at the playhead, and the edit's
// identity for the dirty test. Pure functions over the candidate record of the live monitor.
import type { PartyCandidate } from "../../common/party/partyRecords";
import { partySourceFingerprint, type CorrectionFields } from "../../common/corrections";

export interface PartySource {
  stream_id: string;
  title?: string;
  path?: string;
  role?: string;
  base_offset?: number;
  offset_adjust_min?: number;
  offset_adjust_max?: number;
  sync_offset?: number;
  sync_confidence?: number;
  reference?: boolean;
  [member: string]: unknown;
}

export interface PartySegment {
  start: number;
  end: number;
  phase?: string;
  layout?: string;
  source?: string;
  sources?: string[];
  game_source?: string;
  previous_game_source?: string;
  camera_sources?: string[];
  speaker_source?: string;
  audio?: { primary: string; secondary: string[] };
  game_transition_seconds?: number;
  [member: string]: unknown;
}

export type EditedCandidate = PartyCandidate & {
  sources?: PartySource[];
  timeline?: PartySegment[];
  sync?: { reference_stream?: string; generation?: number };
  manual_source_offsets?: Record<string, number>;
  manual_sync_anchor?: string | null;
  manual_sync_points?: Record<string, number>;
  manual_overrides?: number[];
};

export const MIN_PARTY_SEGMENT = 0.5;
export const GAMEPLAY_LAYOUTS: readonly string[] = ["gameplay_only", "gaming_speaker", "gaming_all_cams"];
export const CAMERA_CHOICE_LAYOUTS: readonly string[] = ["reaction_grid", "reaction_pip", "gaming_speaker", "gaming_all_cams"];
export const PARTY_SPLIT_OUTSIDE = "Letakkan playhead di dalam segmen, minimal 0,5 dtk dari tepinya";
export const PARTY_SPLIT_DONE = "Segmen dipisah di playhead";

const ms = (value: number) => Math.round(value * 1000) / 1000;
const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const unique = (list: string[]) => [...new Set(list)];
/**
 * The quality chip: the status in capitals and the rounded score; without a score (a manager that
 * does not rate Party moments) the status alone, not a score of 0 beside a pass.
 */
export function qualityChipText(c: EditedCandidate): string {
  const status = typeof c.quality_status === "string" ? c.quality_status.toUpperCase() : "";
  const score = c.quality_score;
  return typeof score === "number" && Number.isFinite(score) ? `${status} ${Math.round(score)}` : status;
}

export const sourcesOf = (c: EditedCandidate): PartySource[] => (Array.isArray(c.sources) ? c.sources : []);
export const timelineOf = (c: EditedCandidate): PartySegment[] => (Array.isArray(c.timeline) ? c.timeline : []);

/** The first of the manual anchor and the automatic reference that is a source, else the first source. */
export function referenceStream(c: EditedCandidate): string | null {
  const ids = sourcesOf(c).map((s) => s.stream_id);
  for (const id of [c.manual_sync_anchor, c.sync?.reference_stream]) if (id && ids.includes(id)) return id;
  return ids[0] ?? null;
}

const offsetOf = (c: EditedCandidate, id: string) => num(c.manual_source_offsets?.[id]);

/** Stream s's file time at clip time t: max(0, base offset + manual offset + t). */
export function streamTime(c: EditedCandidate, id: string, t: number): number {
  const source = sourcesOf(c).find((s) => s.stream_id === id);
  return Math.max(0, num(source?.base_offset) + offsetOf(c, id) + t);
}

/** The reference stream's time at clip time 0. */
export function referenceOffset(c: EditedCandidate): number {
  const ref = referenceStream(c);
  return ref ? streamTime(c, ref, 0) : 0;
}

/** A manual offset clamped to the stream's buffer; one within half a millisecond of 0 is removed. */
export function withManualOffset(c: EditedCandidate, id: string, value: number): EditedCandidate {
  const source = sourcesOf(c).find((s) => s.stream_id === id);
  const clamped = Math.min(num(source?.offset_adjust_max), Math.max(num(source?.offset_adjust_min), value));
  const offsets = { ...(c.manual_source_offsets ?? {}) };
  if (Math.abs(clamped) < 0.0005) delete offsets[id];
  else offsets[id] = ms(clamped);
  return { ...c, manual_source_offsets: offsets };
}

/** Whether a stream's offset can move at all (its buffer is not 0 both ways). */
export const hasRoom = (source: PartySource) => num(source.offset_adjust_min) !== 0 || num(source.offset_adjust_max) !== 0;

/** The sync points turned into offsets: each other stream gets its point minus the anchor's. */
export function applySyncPoints(c: EditedCandidate): EditedCandidate {
  const points = c.manual_sync_points ?? {};
  const ids = sourcesOf(c).map((s) => s.stream_id);
  const anchor = [c.manual_sync_anchor, c.sync?.reference_stream].find((id) => id && ids.includes(id)) ?? ids[0];
  if (!anchor || points[anchor] === undefined) return c;
  const P = points[anchor]!;
  let next: EditedCandidate = { ...c, manual_source_offsets: { ...(c.manual_source_offsets ?? {}) } };
  delete next.manual_source_offsets![anchor];
  for (const id of ids) {
    if (id === anchor || points[id] === undefined) continue;
    next = withManualOffset(next, id, points[id]! - P);
  }
  return next;
}

/** A sync point typed for a stream: empty removes it, not a number is ignored, else clamped to the clip. */
export function withSyncPoint(c: EditedCandidate, id: string, typed: string): EditedCandidate {
  const points = { ...(c.manual_sync_points ?? {}) };
  if (typed.trim() === "") delete points[id];
  else {
    const value = Number(typed);
    if (!Number.isFinite(value)) return c;
    points[id] = Math.min(Math.max(0, value), num(c.duration));
  }
  return applySyncPoints({ ...c, manual_sync_points: points });
}

export const withSyncAnchor = (c: EditedCandidate, id: string) => applySyncPoints({ ...c, manual_sync_anchor: id });

/** The segment with stream s as its main source. */
export function withMainSource(segment: PartySegment, s: string): PartySegment {
  const layout = segment.layout ?? "";
  const others = (list: string[]) => list.filter((x) => x !== s);
  const base = { ...segment, source: s, game_transition_seconds: 0 };
  if (GAMEPLAY_LAYOUTS.includes(layout)) {
    const cameras = others(segment.camera_sources ?? []);
    const sources = unique([s, ...cameras]);
    return {
      ...base,
      sources,
      game_source: s,
      previous_game_source: s,
      camera_sources: cameras,
      audio: { primary: segment.speaker_source || s, secondary: others(sources) },
    };
  }
  const sources = layout === "reaction_grid" || layout === "reaction_pip" ? unique([s, ...(segment.sources ?? [])]) : [s];
  return { ...base, sources, audio: { primary: s, secondary: others(sources) } };
}

/** A camera of the segment switched on or off. */
export function withCameraToggled(segment: PartySegment, s: string): PartySegment {
  const layout = segment.layout ?? "";
  if (layout === "gaming_speaker" || layout === "gaming_all_cams") {
    const game = segment.game_source ?? segment.source ?? "";
    if (s === game) return segment;
    const current = segment.camera_sources ?? (segment.sources ?? []).filter((x) => x !== game);
    const cameras = current.includes(s) ? current.filter((x) => x !== s) : [...current, s];
    const speaker = segment.speaker_source && cameras.includes(segment.speaker_source) ? segment.speaker_source : cameras[0];
    return {
      ...segment,
      source: game,
      sources: unique([game, ...cameras]),
      camera_sources: cameras,
      speaker_source: speaker,
      audio: { primary: speaker || game, secondary: cameras.filter((x) => x !== speaker) },
    };
  }
  const current = segment.sources ?? [];
  let sources = current.includes(s) ? current.filter((x) => x !== s) : [...current, s];
  if (sources.length === 0) sources = segment.source ? [segment.source] : [];
  const source = segment.source && sources.includes(segment.source) ? segment.source : sources[0];
  return { ...segment, sources, source, audio: { primary: source ?? "", secondary: sources.filter((x) => x !== source) } };
}

const withOverrides = (c: EditedCandidate, indexes: number[]) =>
  unique([...(c.manual_overrides ?? []).map(String), ...indexes.map(String)]).map(Number);

/** The segment at the clip time (else the last). */
export function segmentIndexAt(timeline: readonly PartySegment[], t: number): number {
  const index = timeline.findIndex((s) => t >= s.start && t < s.end);
  return index >= 0 ? index : timeline.length - 1;
}

/** "Akhiri di playhead": the boundary after segment i moves to t within [start + 0.5, next end − 0.5]. */
export function endSegmentAt(c: EditedCandidate, i: number, t: number, round = true): EditedCandidate {
  const timeline = timelineOf(c);
  const segment = timeline[i];
  const next = timeline[i + 1];
  if (!segment || !next) return c;
  let at = Math.min(next.end - MIN_PARTY_SEGMENT, Math.max(segment.start + MIN_PARTY_SEGMENT, t));
  if (round) at = ms(at);
  const changed = timeline.map((s, j) => (j === i ? { ...s, end: at } : j === i + 1 ? { ...s, start: at } : s));
  return { ...c, timeline: changed, manual_overrides: withOverrides(c, [i, i + 1]) };
}

/** "Pisah": the segment at clip time t splits there when t is 0.5 s inside both its ends. */
export function splitPartyAt(c: EditedCandidate, t: number): { candidate: EditedCandidate; status: string } | { error: string } {
  const timeline = timelineOf(c);
  const i = segmentIndexAt(timeline, t);
  const segment = timeline[i];
  if (!segment || t < segment.start + MIN_PARTY_SEGMENT || t > segment.end - MIN_PARTY_SEGMENT) return { error: PARTY_SPLIT_OUTSIDE };
  const at = ms(t);
  const changed = [...timeline];
  changed.splice(i, 1, { ...segment, end: at }, { ...segment, start: at });
  const index = segmentIndexAt(changed, t);
  return { candidate: { ...c, timeline: changed, manual_overrides: withOverrides(c, [index]) }, status: PARTY_SPLIT_DONE };
}

/** The dirty test's identity: timeline, offsets, anchor and points. */
export function partyEditIdentity(c: EditedCandidate): string {
  return JSON.stringify({
    timeline: c.timeline ?? null,
    offsets: c.manual_source_offsets ?? {},
    anchor: c.manual_sync_anchor ?? null,
    points: c.manual_sync_points ?? {},
  });
}

/**
 * The clip time of a playhead on the reference stream's file, to the millisecond (segment edges
 * are kept in milliseconds, and offset + start − offset must land on the start again).
 */
export const clipTimeAt = (c: EditedCandidate, playhead: number) => ms(playhead - referenceOffset(c));

/** The segment the party tools work on: the one holding the playhead's clip time, else the last. */
export const selectedSegmentIndex = (c: EditedCandidate, playhead: number) => segmentIndexAt(timelineOf(c), clipTimeAt(c, playhead));

/** Segment i replaced (a tool or a camera tile changed it), marked as the user's. */
export function withSegment(c: EditedCandidate, i: number, segment: PartySegment): EditedCandidate {
  const timeline = timelineOf(c).map((s, j) => (j === i ? segment : s));
  return { ...c, timeline, manual_overrides: withOverrides(c, [i]) };
}

/** The segment's audio from one stream, the rest of its sources second. */
export const withAudioFrom = (segment: PartySegment, s: string): PartySegment => ({
  ...segment,
  audio: { primary: s, secondary: (segment.sources ?? []).filter((x) => x !== s) },
});

/** The stream the "Sumber utama" choice shows: the game source in a gameplay layout, else the source. */
export const mainSourceOf = (segment: PartySegment) =>
  (GAMEPLAY_LAYOUTS.includes(segment.layout ?? "") && segment.game_source) || segment.source || "";

/** The members a stored party-edit draft brings over the candidate (only a draft of this candidate). */
export function withPartyDraft(c: EditedCandidate, draft: unknown): EditedCandidate {
  if (!draft || typeof draft !== "object" || Array.isArray(draft)) return c;
  const stored = draft as Partial<EditedCandidate>;
  if (stored.candidate_id !== c.candidate_id) return c;
  const next: EditedCandidate = { ...c };
  if (Array.isArray(stored.timeline)) next.timeline = stored.timeline;
  if (stored.manual_source_offsets && typeof stored.manual_source_offsets === "object")
    next.manual_source_offsets = stored.manual_source_offsets;
  if (stored.manual_sync_anchor === null || typeof stored.manual_sync_anchor === "string")
    next.manual_sync_anchor = stored.manual_sync_anchor;
  if (stored.manual_sync_points && typeof stored.manual_sync_points === "object") next.manual_sync_points = stored.manual_sync_points;
  if (Array.isArray(stored.manual_overrides)) next.manual_overrides = stored.manual_overrides;
  return next;
}

/** The clip record a party-mode workspace is opened with. */
export function partyClipRecord(c: EditedCandidate): Record<string, unknown> {
  return {
    clip: Number(c.clip_index) || 1,
    total_clips: 1,
    stage: "completed",
    progress: 100,
    message: "",
    path: typeof c.path === "string" ? c.path : "",
    duration: num(c.duration),
    job_id: `party-${c.candidate_id}`,
    job_label: typeof c.title === "string" ? c.title : "",
  };
}

/** Party mode needs every source's file; otherwise the party-sync form is used. */
export const opensInPartyMode = (c: EditedCandidate) =>
  sourcesOf(c).length > 0 && sourcesOf(c).every((s) => typeof s.path === "string" && s.path !== "");

/** Sign and fixed decimals: "+0.30", "−0.50" as the sync tool shows offsets. */
export function signed(value: number, decimals: number): string {
  const text = Math.abs(value).toFixed(decimals);
  return value < 0 && Number(text) !== 0 ? `-${text}` : `+${text}`;
}

const audioOf = (s: PartySegment) => s.audio?.primary || s.speaker_source || s.source || "";

/** The corrections-dataset records of one segment change (before → after) at index i. */
export function segmentCorrections(c: EditedCandidate, before: PartySegment, after: PartySegment, i: number): CorrectionFields[] {
  const partyId = typeof c.party_id === "string" ? c.party_id : "";
  const title = typeof c.title === "string" ? c.title : "";
  const common = {
    identity: {
      job_id: partyId,
      job_label: title,
      candidate_id: c.candidate_id,
      timeline_index: i,
      source_fingerprint: partySourceFingerprint(title, partyId),
    },
    confidence: typeof c.score === "number" ? c.score : undefined,
  };
  const old = { start: before.start, end: before.end };
  const records: CorrectionFields[] = [];
  if (Math.abs(after.start - before.start) > 0.001 || Math.abs(after.end - before.end) > 0.001)
    records.push({
      ...common,
      type: "layout_region",
      range: { start: after.start, end: after.end },
      automatic: old,
      corrected: { start: after.start, end: after.end },
      algorithm_version: "party-auto-director",
    });
  const look = (s: PartySegment) => ({ layout: s.layout ?? "", source: s.source ?? "", sources: (s.sources ?? []).join("|") });
  if (JSON.stringify(look(before)) !== JSON.stringify(look(after)))
    records.push({
      ...common,
      type: "layout_region",
      range: old,
      automatic: look(before),
      corrected: look(after),
      algorithm_version: "party-auto-director",
    });
  if (audioOf(before) !== audioOf(after))
    records.push({
      ...common,
      type: "active_speaker",
      range: old,
      automatic: audioOf(before),
      corrected: audioOf(after),
      algorithm_version: "party-smart-audio",
    });
  return records;
}

/** Segment layouts with their labels in party mode, in the order the choice lists them. */
export const PARTY_MODE_LAYOUTS: readonly (readonly [layout: string, label: string])[] = [
  ["gameplay_only", "Gameplay saja"],
  ["gaming_speaker", "Gameplay + pembicara"],
  ["gaming_all_cams", "Gameplay + semua kamera"],
  ["pov_full", "POV penuh"],
  ["reaction_grid", "Grid reaksi"],
  ["reaction_full", "Reaksi terbaik"],
  ["reaction_pip", "Reaksi PiP"],
];

export const partyLayoutLabel = (layout: string | undefined) => PARTY_MODE_LAYOUTS.find(([id]) => id === layout)?.[1] ?? layout ?? "";

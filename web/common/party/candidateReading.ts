// Reading a Party Clip candidate: its sources and timeline segments, a source's colour and
// short name, and its longest segment.
import { asList, num } from "../fieldValues";
import type { PartyCandidate } from "./partyRecords";
import { SOURCE_COLOURS } from "./partyVocabulary";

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

// The layout preview of one timeline segment: the tiles each source fills in a 9:16 frame.
import type { PartySegment } from "./candidateReading";
import { textList } from "../fieldValues";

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

// The Edit Workspace's view choices (tool, inspector, snapping, playback options) and the name
// of the source's aspect shown over its monitor.
import type { PositionTarget, SnapMode } from "../edit/snap";
import type { ToolId } from "./tools";

export type ViewChoices = {
  tool: ToolId;
  inspectorOpen: boolean;
  target: PositionTarget;
  snap: SnapMode;
  loop: boolean;
  rangeOnly: boolean;
  rate: number;
  muted: boolean;
  volume: number;
  shortcutsShown: boolean;
};

export const INITIAL_VIEW: ViewChoices = {
  tool: "trim",
  inspectorOpen: true,
  target: "playhead",
  snap: "none",
  loop: true,
  rangeOnly: true,
  rate: 1,
  muted: false,
  volume: 1,
  shortcutsShown: false,
};

const ASPECTS: [string, number][] = [
  ["16:9", 16 / 9],
  ["4:3", 4 / 3],
  ["21:9", 21 / 9],
  ["3:2", 3 / 2],
  ["1:1", 1],
  ["3:4", 3 / 4],
  ["9:16", 9 / 16],
];

export function aspectName(width: number, height: number): string {
  if (!(width > 0 && height > 0)) return "16:9";
  const ratio = width / height;
  const known = ASPECTS.find(([, value]) => Math.abs(ratio - value) / value <= 0.02);
  return known ? known[0] : `${Math.round(width)}x${Math.round(height)}`;
}

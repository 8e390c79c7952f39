// Party mode inside the loaded workspace: the selected segment follows the playhead, the camera
// tiles follow the main video, and the camera row, the segment strip, the "party" and "sync"
// tools and the layout preview change the edited candidate. Every segment a tool or a tile
// replaces is also recorded in the corrections dataset.
import type { MutableRefObject, RefObject } from "react";
import { recordCorrection } from "../../common/corrections";
import { isolatedName } from "../../common/textParts";
import type { CutView } from "../edit/timeline";
import type { EditContext } from "../edit/types";
import { PartyCameraRow, titleOfStream } from "./PartyCameraRow";
import { PartyLayoutTool } from "./PartyLayoutTool";
import { PartyPreview } from "./PartyPreview";
import { PartySegmentStrip } from "./PartySegmentStrip";
import { PartySyncTool } from "./PartySyncTool";
import {
  clipTimeAt,
  endSegmentAt,
  referenceOffset,
  referenceStream,
  segmentCorrections,
  selectedSegmentIndex,
  sourcesOf,
  splitPartyAt,
  timelineOf,
  withMainSource,
  withManualOffset,
  withSegment,
  withSyncAnchor,
  type PartySegment,
} from "./partyEdit";
import { useCameraTiles } from "./useCameraTiles";
import type { PartyState } from "./usePartyState";
import "./party.css";

export interface PartyModeInput {
  party: PartyState | null;
  context: EditContext;
  cutView: CutView | null;
  videoRef: RefObject<HTMLVideoElement>;
  playhead: number;
  playheadRef: MutableRefObject<number>;
  playing: boolean;
  seek(t: number): void;
  status(text: string): void;
  /** "Buang kandidat": the discard of the candidate as opened. */
  discard(): void;
}

const EMPTY = { active: false as const, cameraRow: null, strip: null, preview: null, panel: () => null };

export function usePartyMode(input: PartyModeInput) {
  const { party } = input;
  // The hook of the tiles runs in every mode; without a candidate it has no stream to open.
  const tiles = useCameraTiles(party?.edit ?? { candidate_id: "" }, input.videoRef, input.playing, input.playhead, input.status);
  if (!party) return EMPTY;
  const { edit, setEdit } = party;
  const timeline = timelineOf(edit);
  const selected = selectedSegmentIndex(edit, input.playhead);
  const segment = timeline[selected];
  const ids = sourcesOf(edit).map((s) => s.stream_id);
  const disabled = party.rendering;

  const replace = (i: number, after: PartySegment) => {
    const before = timeline[i];
    if (!before) return;
    for (const record of segmentCorrections(edit, before, after, i)) recordCorrection(record);
    setEdit((c) => withSegment(c, i, after));
  };
  const pick = (id: string) => {
    if (!segment) return;
    replace(selected, withMainSource(segment, id));
    input.status(`Segmen ${selected + 1} memakai ${isolatedName(titleOfStream(edit, id))}`);
  };
  const clipTime = () => clipTimeAt(edit, input.playheadRef.current);
  const view = input.cutView
    ? { start: input.cutView.from, length: input.cutView.to - input.cutView.from }
    : { start: 0, length: input.context.source_duration };

  const cameraRow = (
    <PartyCameraRow candidate={edit} segment={segment} segmentNumber={selected + 1} tiles={tiles} disabled={disabled} onPick={pick} />
  );
  const strip = (
    <PartySegmentStrip
      candidate={edit}
      selected={selected}
      referenceOffset={referenceOffset(edit)}
      view={view}
      disabled={disabled}
      onSelect={(i) => {
        const target = timeline[i];
        if (target) input.seek(referenceOffset(edit) + target.start);
      }}
      onSplit={() => {
        const split = splitPartyAt(edit, clipTime());
        if ("error" in split) return input.status(split.error);
        setEdit(() => split.candidate);
        input.status(split.status);
      }}
      onEndAtPlayhead={() => setEdit((c) => endSegmentAt(c, selected, clipTime()))}
    />
  );
  const preview = (
    <PartyPreview
      segment={segment}
      sourceIds={ids}
      playing={input.playing}
      videoOf={(id) => tiles.video(id) ?? (id === referenceStream(edit) ? input.videoRef.current : null)}
    />
  );
  const panel = (tool: string) =>
    tool === "party" ? (
      <PartyLayoutTool
        candidate={edit}
        opened={party.opened}
        index={selected}
        disabled={disabled}
        onChange={(s) => replace(selected, s)}
        onDiscard={input.discard}
      />
    ) : tool === "sync" ? (
      <PartySyncTool
        candidate={edit}
        disabled={disabled}
        onAnchor={(id) => setEdit((c) => withSyncAnchor(c, id))}
        onOffset={(id, seconds) => setEdit((c) => withManualOffset(c, id, seconds))}
      />
    ) : null;
  return { active: true as const, cameraRow, strip, preview, panel };
}

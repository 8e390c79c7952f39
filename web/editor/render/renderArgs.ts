// What "Render Ulang" hands to the main window: a clip's re-render (a `ClipRenderRecord`, written
// in the host's form where it leaves the editor), a highlight compilation's new mapping, and a
// party candidate.
import type { ClipRenderRecord } from "../../common/editRender/clipRenderArgs";
import { newEditJobId } from "../../common/editRender/editJobId";
import { clipDifferences } from "../edit/dirty";
import type { EditContext, EditValues, ExtraFrame, HighlightSegment, IntroRecord, MusicRecord } from "../edit/types";

/** The clip an editor renders: where its metadata is, its number and its folders. */
export interface RenderTarget {
  metadataPath: string;
  clipIndex: number;
  /** The clip's own output folder (may be empty). */
  outputDir: string;
  /** The editor's render folder (may be empty). */
  renderOutputDir: string;
}

/** Extra frames as rendered: each clamped into the trim; frames shorter than 0.2 s left out. */
export function framesWithinTrim(frames: readonly ExtraFrame[], start: number, end: number): ExtraFrame[] {
  return frames
    .map((frame) => ({ ...frame, start: Math.min(Math.max(frame.start, start), end), end: Math.min(Math.max(frame.end, start), end) }))
    .filter((frame) => frame.end - frame.start >= 0.2);
}

const json = (value: unknown) => JSON.stringify(value);

/** The re-render of a clip-mode edit: what the context already has is left out where the host keeps it anyway. */
export function clipRenderRecord(
  context: EditContext,
  values: EditValues,
  target: RenderTarget,
  options: { keepPrevious: boolean; jobId?: string },
): ClipRenderRecord {
  const differs = clipDifferences(context, values);
  const folder = target.outputDir || target.renderOutputDir;
  const record: ClipRenderRecord = {
    metadataPath: target.metadataPath,
    clipIndex: target.clipIndex,
    start: values.start,
    end: values.end,
    reset: false,
    forceRerender: false,
    ...(folder ? { renderOutputDir: folder } : {}),
    freeTrim: true,
    keepPrevious: options.keepPrevious,
    jobId: options.jobId ?? newEditJobId(),
    cropZoom: values.cropZoom,
    ...(differs.pan ? { cropPanX: values.cropPanX, cropPanY: values.cropPanY } : {}),
    cropKeyframes: values.cropKeyframes,
    automationCorrections: values.automationCorrections,
  };
  const subtitles = context.subtitles_enabled;
  if (subtitles && differs.cues) record.subtitleCues = values.subtitleCues;
  if (differs.music) record.backgroundMusic = values.backgroundMusic ?? null;
  if (differs.intro) record.intro = values.intro ?? null;
  if (differs.overlays) record.overlays = framesWithinTrim(values.overlays, values.start, values.end);
  if (differs.layoutMap && values.layoutMap) record.layoutMap = values.layoutMap;
  if (subtitles && (differs.language || differs.cues)) {
    record.subtitleDisplayMode = values.subtitleDisplayMode;
    record.subtitleTargetLanguage = values.subtitleTargetLanguage;
  }
  if (subtitles) record.subtitleOverride = values.subtitleOverride.trim();
  return record;
}

/** A highlight compilation's submission: its mapping with the edited (renumbered) segments. */
export interface SequenceSubmission {
  kind: "highlight_sequence";
  mapping: string;
  backgroundMusic?: string;
  intro?: string;
}

/**
 * The submission of sequence mode. `segments` is the edited list, already renumbered; the other
 * members of the mapping pass through unchanged.
 */
export function sequenceSubmission(
  mapping: Record<string, unknown>,
  segments: readonly HighlightSegment[],
  music: MusicRecord | null,
  intro: IntroRecord | null,
): SequenceSubmission {
  return {
    kind: "highlight_sequence",
    mapping: json({ ...mapping, segments }),
    ...(music ? { backgroundMusic: json(music) } : {}),
    ...(intro ? { intro: json(intro) } : {}),
  };
}

export interface PartySubmission {
  kind: "party_render" | "party_discard";
  candidate: string;
}

/** The party editor's render of the edited candidate. */
export const partyRenderSubmission = (candidate: Record<string, unknown>): PartySubmission => ({
  kind: "party_render",
  candidate: json(candidate),
});

/** The party editor's discard, carrying the candidate as it was opened. */
export const partyDiscardSubmission = (openedCandidate: Record<string, unknown>): PartySubmission => ({
  kind: "party_discard",
  candidate: json(openedCandidate),
});

/** Whatever an editor hands its opener on "Render Ulang". */
export type EditSubmission = ClipRenderRecord | SequenceSubmission | PartySubmission;

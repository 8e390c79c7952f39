// The sequence mode's state, kept above the loaded workspace so that it survives the reload of
// the editing context when another segment's source becomes active: the segment list, the
// active segment, and the compilation's music and intro (from the draft on the first load, else
// from the render settings).
import { useMemo, useState } from "react";
import { isIntroRecord, isMusicRecord } from "../../common/editRecords";
import { initialClipValues, readDraft } from "../edit/draft";
import type { EditContext, EditValues, IntroRecord, MusicRecord } from "../edit/types";
import { sequenceSubmission as submissionOfSequence } from "../render/renderArgs";
import { compilationOutputSize, renumber, segmentIdentity, type Mapping, type Segment } from "./segments";

export interface SequenceState {
  mapping: Mapping;
  segments: Segment[];
  active: number;
  music: MusicRecord | null;
  intro: IntroRecord | null;
}

const json = (value: unknown) => JSON.stringify(value ?? null);
const withoutDuration = (value: object | null | undefined) => {
  if (!value) return null;
  const { duration: _ignored, ...rest } = value as { duration?: unknown };
  return rest;
};
const musicKey = (music: MusicRecord | null) => json(withoutDuration(music));
const introKey = (intro: IntroRecord | null) => json(intro ? { ...intro, voice: withoutDuration(intro.voice) } : null);

export const renderMusic = (mapping: Mapping): MusicRecord | null =>
  isMusicRecord(mapping.render?.background_music) ? (mapping.render!.background_music as MusicRecord) : null;
export const renderIntro = (mapping: Mapping): IntroRecord | null =>
  isIntroRecord(mapping.render?.intro) ? (mapping.render!.intro as IntroRecord) : null;

/** The state a sequence-mode editor starts from: the draft of the clip key over the mapping. */
export function initialSequence(mapping: Mapping, clipKey: string): SequenceState {
  const draft = readDraft(clipKey);
  return {
    mapping,
    segments: renumber(draft?.segments ?? mapping.segments),
    active: 0,
    music: draft && "backgroundMusic" in draft ? (draft.backgroundMusic ?? null) : renderMusic(mapping),
    intro: draft && "intro" in draft ? (draft.intro ?? null) : renderIntro(mapping),
  };
}

/** Unrendered changes: the segment identities, the music or the intro differ from the mapping's. */
export function isSequenceDirty(
  state: Pick<SequenceState, "mapping" | "segments">,
  music: MusicRecord | null,
  intro: IntroRecord | null,
): boolean {
  return (
    segmentIdentity(state.segments) !== segmentIdentity(state.mapping.segments) ||
    musicKey(music) !== musicKey(renderMusic(state.mapping)) ||
    introKey(intro) !== introKey(renderIntro(state.mapping))
  );
}

export function useSequence(mapping: Mapping | null, clipKey: string) {
  const [state, setState] = useState<SequenceState | null>(() => (mapping ? initialSequence(mapping, clipKey) : null));
  const active = state ? (state.segments[state.active] ?? state.segments[0]) : undefined;
  const source = useMemo(
    () => (state && active ? { path: active.source_path, outputSize: compilationOutputSize(state.mapping) } : undefined),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [active?.source_path, state?.mapping],
  );
  return { state, setState, source };
}

/** The edit a sequence-mode load starts from: the active segment's range, the compilation's music and intro. */
export function sequenceValues(context: EditContext, state: SequenceState): EditValues {
  const segment = state.segments[state.active] ?? state.segments[0]!;
  const clamp = (t: number) => Math.min(Math.max(0, t), context.source_duration);
  return {
    ...initialClipValues(context, null),
    start: clamp(segment.source_start),
    end: clamp(segment.source_end),
    cropKeyframes: [],
    automationCorrections: [],
    subtitleCues: [],
    subtitleOverride: "",
    backgroundMusic: state.music,
    intro: state.intro,
    layoutMap: null,
    overlays: [],
    segments: state.segments,
  };
}

/**
 * What a sequence-mode "Render Ulang" submits: the mapping with its segments replaced by the
 * edited, renumbered list, and the music and intro as JSON texts when set.
 */
export function sequenceSubmission(mapping: Mapping, values: Pick<EditValues, "segments" | "backgroundMusic" | "intro">) {
  const segments = renumber(values.segments ?? mapping.segments);
  return submissionOfSequence(
    mapping as unknown as Record<string, unknown>,
    segments,
    values.backgroundMusic ?? null,
    values.intro ?? null,
  );
}

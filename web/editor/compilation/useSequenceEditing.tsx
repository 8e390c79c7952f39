// Sequence mode inside the loaded workspace: the trim edits the active segment, the compilation's
// music and intro outlive a context reload, and the segment strip's actions change the list.
// Making a segment of the same source active moves the trim and the playhead there; a segment of
// another source changes the active source path, which loads that source's context again.
import { useEffect, type MutableRefObject } from "react";
import type { EditContext, EditValues } from "../edit/types";
import type { useSequence } from "./sequence";
import {
  addAtPlayhead,
  moveSegment,
  removeSegment,
  renumber,
  splitAtPlayhead,
  trimmedSegment,
  type Segment,
  type SegmentEdit,
} from "./segments";
import { SegmentStrip } from "./SegmentStrip";
import "./compilation.css";

export interface SequenceEditingInput {
  sequence: ReturnType<typeof useSequence>;
  context: EditContext;
  values: EditValues;
  setValues(update: (v: EditValues) => EditValues): void;
  playheadRef: MutableRefObject<number>;
  seek(t: number): void;
  status(message: string): void;
}

export function useSequenceEditing(input: SequenceEditingInput) {
  const { sequence, values, setValues } = input;
  const state = sequence.state;

  // The trim edits the active segment (at least 0.5 s, a real change); the list is renumbered.
  useEffect(() => {
    if (!state) return;
    const segment = state.segments[state.active];
    if (!segment) return;
    const next = trimmedSegment(segment, values.start, values.end);
    if (!next) return;
    sequence.setState((s) => (s ? { ...s, segments: renumber(s.segments.map((x, i) => (i === s.active ? next : x))) } : s));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [values.start, values.end]);

  // The list reaches the edit (and so its draft); music and intro outlive a reload.
  const segments = state?.segments;
  useEffect(() => {
    if (segments) setValues((v) => (v.segments === segments ? v : { ...v, segments }));
  }, [segments, setValues]);
  useEffect(() => {
    if (state) sequence.setState((s) => (s ? { ...s, music: values.backgroundMusic, intro: values.intro } : s));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [values.backgroundMusic, values.intro]);

  if (!state) return { strip: null };

  /** The new list and active segment; a segment of the loaded source takes the trim and the playhead. */
  const apply = (list: Segment[], active: number) => {
    sequence.setState((s) => (s ? { ...s, segments: list, active } : s));
    const segment = list[active];
    if (segment && segment.source_path === input.context.source_path) {
      setValues((v) => ({ ...v, start: segment.source_start, end: segment.source_end, segments: list }));
      input.seek(segment.source_start);
    }
  };
  const run = (edit: SegmentEdit) => {
    if ("error" in edit) return input.status(edit.error);
    apply(edit.segments, edit.active);
    if (edit.status) input.status(edit.status);
  };

  const strip = (
    <SegmentStrip
      segments={state.segments}
      active={state.active}
      onSelect={(index) => apply(state.segments, index)}
      onSplit={() => run(splitAtPlayhead(state.segments, state.active, input.playheadRef.current))}
      onAdd={() => run(addAtPlayhead(state.segments, state.active, input.playheadRef.current, input.context.source_duration))}
      onMove={(from, to) => run(moveSegment(state.segments, from, to))}
      onRemove={() => run(removeSegment(state.segments, state.active))}
    />
  );
  return { strip };
}

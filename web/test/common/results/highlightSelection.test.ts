// The selection a highlight re-run hands the worker, made by the page's own code from a
// compilation the worker really made (six segments, recorded by
// tests/worker/clip_job/highlight_reel_test.cpp), edited as in the Edit Workspace's sequence
// mode. The worker's test renders this very selection and measures the file.
import { describe, expect, it } from "vitest";
import { expectRecordedPageOutput, recordedOutput } from "../../recorded";
import { rerunHighlight } from "../../../common/results/highlightRerun";
import { sequenceSubmission } from "../../../editor/compilation/sequence";
import { moveSegment, removeSegment, trimmedSegment, type Mapping, type Segment } from "../../../editor/compilation/segments";
import type { QueueItem } from "../../../common/queue/types";

const segmentsOf = (edit: ReturnType<typeof removeSegment>): Segment[] => {
  if ("error" in edit) throw new Error(edit.error);
  return edit.segments;
};

describe("a highlight re-run after editing", () => {
  it("hands over the segments left, in their new order and with their new bounds", () => {
    const made = recordedOutput<{ job_id: string; segment_mapping: Mapping }>("highlight_six_segments");
    const mapping = made.segment_mapping;
    expect(mapping.segments).toHaveLength(6);

    // Remove the 2nd and the 4th, move the last to the front, trim the third by 0.5 s at each end.
    let segments = segmentsOf(removeSegment(mapping.segments, 1));
    segments = segmentsOf(removeSegment(segments, 2));
    segments = segmentsOf(moveSegment(segments, 3, 0));
    const third = segments[2]!;
    const trimmed = trimmedSegment(third, third.source_start + 0.5, third.source_end - 0.5)!;
    segments = segments.map((segment, i) => (i === 2 ? trimmed : segment));

    // As the editor window sends it and the main window starts the re-run.
    const submission = sequenceSubmission(mapping, { segments, backgroundMusic: null, intro: null });
    const started: Array<string | null | undefined> = [];
    const item = {
      id: "a",
      source: "local",
      value: mapping.segments[0]!.source_path,
      sourcePath: mapping.segments[0]!.source_path,
    } as unknown as QueueItem;
    const ran = rerunHighlight(
      {
        item: (id: string) => (id === "a" ? item : undefined),
        startHighlightForItem: async (_item: QueueItem, selection?: string | null) => {
          started.push(selection);
        },
        getSnapshot: () => ({ busy: false }) as ReturnType<Parameters<typeof rerunHighlight>[0]["getSnapshot"]>,
      },
      { clip: { job_id: "highlight-a" }, mapping: JSON.parse(submission.mapping), edit: {} },
      () => {},
    );
    expect(ran).toBe(true);
    expect(started).toHaveLength(1);

    const selection = JSON.parse(started[0]!) as { clips: Array<{ source: string; start: number; end: number }> };
    const original = mapping.segments;
    expect(selection.clips.map((clip) => [clip.start, clip.end])).toEqual([
      [original[5]!.source_start, original[5]!.source_end],
      [original[0]!.source_start, original[0]!.source_end],
      [original[2]!.source_start + 0.5, original[2]!.source_end - 0.5],
      [original[4]!.source_start, original[4]!.source_end],
    ]);
    expectRecordedPageOutput("page_highlight_selection", { selection: started[0] });
  });
});

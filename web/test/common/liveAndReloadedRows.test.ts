// A clip row made live from the worker's events equals the row a reload makes from the result's
// metadata.json: both come from the worker's one clip record. Fed the real run recorded by
// tests/worker/clip_job/clip_job_test.cpp.
import { describe, expect, it } from "vitest";
import { rowsFromLoadedResults } from "../../common/clipRows";
import { initialProgress } from "../../common/queue/progressModel";
import { reduceWorkerEvent } from "../../common/queue/workerEvents";
import type { WorkerEvent } from "../../common/queue/types";
import type { EventViewState } from "../../common/queue/workerEventTypes";
import { recordedOutput } from "../recorded";

const RUN = recordedOutput<{ events: WorkerEvent[]; metadata: Record<string, unknown> }>("clip_job_result");

function liveRows(events: readonly WorkerEvent[]) {
  let view: EventViewState = { progress: initialProgress(), clipRows: [] };
  for (const event of events) view = reduceWorkerEvent(view, event, { now: 0, finalSeen: false }).view;
  return view.clipRows;
}

describe("a clip row, live and reloaded", () => {
  it("is the same row, with every member of the worker's clip record", () => {
    const live = liveRows(RUN.events);
    const metadataPath = String(RUN.events.find((event) => event.type === "metadata_ready")?.metadata_path);
    const reloaded = rowsFromLoadedResults({ ...RUN.metadata, metadata_path: metadataPath, output_dir: live[0]?.job_output_dir }, "").rows;
    expect(live.length).toBeGreaterThan(0);
    expect(live).toEqual(reloaded);
    // Members the old live allow-list dropped are there.
    const record = (RUN.metadata.clips as Record<string, unknown>[])[0];
    for (const member of ["framing_path", "subtitle_cues", "output_ratio", "width", "height", "loudness_db"]) {
      expect(record, member).toHaveProperty(member);
      expect(live[0], member).toHaveProperty(member, record[member]);
    }
  });
});

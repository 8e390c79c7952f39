// A highlight compilation as the worker really finishes it (its recorded "job_completed") opens
// for editing: the dashboard's highlight row carries the segment mapping the editors read.
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { harness, makeItem } from "../../dashboard/helpers";
import { recordedOutput } from "../../recorded";
import { HighlightEditor, NO_MAPPING } from "../../../editor/compilation/HighlightEditor";
import { mappingOf } from "../../../editor/compilation/segments";
import { defaultSettings } from "../../../common/jobOptions";
import { highlightRow, withHighlightRow } from "../../../common/clipRows";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

describe("a finished highlight compilation", () => {
  it("opens with its segments, not read-only", async () => {
    vi.useFakeTimers();
    const completed = recordedOutput("highlight_job_completed");
    const h = await harness({}, [makeItem("a", { options: { ...defaultSettings(), highlight_reel_enabled: true } })], {
      // As the window's dashboard runtime puts a finished highlight into the result list.
      onHighlightRow: (itemId) => h.store.updateClipRows((rows) => withHighlightRow(rows, highlightRow(h.store.engine.item(itemId)!))),
    });
    h.host.answer("start_local_job", () => {
      h.emit({ type: "source_ready", job_id: "job_1", source_path: "/cache/a.mp4", title: "Talk" });
      h.emit({ type: "job_completed", job_id: "job_1", output_dir: "/out", metadata_path: "/out/metadata.json" });
      return "job_1";
    });
    h.host.answer("start_highlight_reel", () => {
      h.emit({ ...completed, type: "job_completed", job_id: "hl_1" });
      return "hl_1";
    });
    h.store.engine.runQueue();
    await h.tick(0);
    await h.tick(0);

    const row = h.store.clipRows().find((r) => r.source_type === "highlight")!;
    expect(row).toBeTruthy();
    const mapping = mappingOf(row)!;
    expect(mapping).not.toBeNull();
    const segments = (completed.segment_mapping as { segments: unknown[] }).segments;
    expect(mapping.segments).toHaveLength(segments.length);

    vi.useRealTimers();
    render(<HighlightEditor clip={row} onRender={async () => {}} onClose={() => {}} />);
    expect(screen.queryByText(NO_MAPPING)).toBeNull();
    expect(screen.getAllByRole("listitem", { name: /^Segmen \d+$/ })).toHaveLength(segments.length);
  });
});

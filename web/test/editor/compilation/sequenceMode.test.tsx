// The Edit Workspace in sequence mode against a fake host: the active segment's source is loaded
// as a bare source, the trim edits that segment, the strip refuses a split at its edge, makes a
// segment of another source active (loading that source), and the list reaches the draft;
// "Render Ulang" hands the renumbered segments, music and intro to the opener and ends the draft.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../../fakeHost";
import { trimDraftKey } from "../../../common/storage";
import { DRAFT_DELAY_MS } from "../../../editor/edit/draft";
import { EditWorkspace } from "../../../editor/workspace/EditWorkspace";

const MAPPING = {
  segments: [
    { source_id: "a", source_path: "/v/a.mp4", source_start: 10, source_end: 14, source_duration: 60 },
    { source_id: "b", source_path: "/v/b.mp4", source_start: 2, source_end: 7, source_duration: 30 },
  ],
  render: { aspect: "9:16" },
};
const CLIP = { clip: 1, job_id: "highlight-q1", job_label: "Rangkuman", highlight_segments: MAPPING };
const sourceContext = (args: Record<string, unknown>) => ({
  source_available: true,
  source_path: args.sourcePath,
  start: 0,
  end: args.sourcePath === "/v/a.mp4" ? 60 : 30,
  source_duration: args.sourcePath === "/v/a.mp4" ? 60 : 30,
  source_fps: 25,
  min_duration: 0.5,
  max_duration: 600,
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
});

const field = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;

describe("sequence mode", () => {
  it("edits the active segment with the trim and switches sources from the strip", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const host = installFakeHost({ label: "editor-x", answers: { source_edit_context: sourceContext } as never });
    render(
      <EditWorkspace
        clip={CLIP}
        clipKey="highlight-q1:1"
        renderOutputDir=""
        mapping={MAPPING}
        onClose={() => {}}
        onRestoreVersion={async () => {}}
      />,
    );
    await act(async () => {});
    expect(host.callsOf("source_edit_context")).toEqual([{ sourcePath: "/v/a.mp4", outputSize: [1080, 1920], includeAssets: false }]);
    expect(screen.getAllByText("Highlight").length).toBeGreaterThan(0);
    const rail = within(screen.getByRole("tablist", { name: "Alat editor" }));
    expect(rail.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Trim", "Audio", "Intro"]);
    expect(screen.getByTestId("segment-head").textContent).toBe("Urutan · 2 segmen · 0:09.0");
    expect(field("Start").value).toBe("0:10.0");
    expect(screen.getByTestId("dirty").textContent).toBe("Tidak ada perubahan");

    // The trim moves the active segment's end; the list is renumbered.
    fireEvent.change(field("End"), { target: { value: "16" } });
    fireEvent.keyDown(field("End"), { key: "Enter" });
    expect(screen.getByTestId("segment-head").textContent).toBe("Urutan · 2 segmen · 0:11.0");
    expect(screen.getByTestId("dirty").textContent).toBe("Ada perubahan belum dirender");

    // The playhead sits at the segment's start: no split there.
    fireEvent.click(screen.getByRole("button", { name: "Pisah" }));
    expect(screen.getByTestId("status").textContent).toBe("Letakkan playhead di dalam segmen aktif, minimal 0,5 dtk dari tepinya");

    await act(async () => void vi.advanceTimersByTime(500));
    const draft = JSON.parse(localStorage.getItem(trimDraftKey("highlight-q1:1"))!);
    expect(draft.segments.map((s: { source_end: number; output_end: number }) => [s.source_end, s.output_end])).toEqual([
      [16, 6],
      [7, 11],
    ]);

    // A segment of another source: its context is loaded, its range becomes the trim.
    fireEvent.click(screen.getByTitle(/^Segmen 2: /));
    await act(async () => {});
    expect(host.callsOf("source_edit_context").at(-1)).toEqual({ sourcePath: "/v/b.mp4", outputSize: [1080, 1920], includeAssets: false });
    expect(field("Start").value).toBe("0:02.0");
    expect(field("End").value).toBe("0:07.0");
    expect(screen.getByTestId("segment-head").textContent).toBe("Urutan · 2 segmen · 0:11.0");
    expect((screen.getByRole("button", { name: "Geser segmen ke kanan" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Geser segmen ke kiri" }));
    expect(screen.getByTitle(/^Segmen 1: /).title).toContain("b.mp4");
  });

  it("hands the edited, renumbered segments to the opener on Render Ulang and ends the draft", async () => {
    installFakeHost({ label: "editor-x", answers: { source_edit_context: sourceContext } as never });
    const sent: Array<{ kind: string; mapping: string; backgroundMusic?: string; intro?: string }> = [];
    const onClose = vi.fn();
    render(
      <EditWorkspace
        clip={CLIP}
        clipKey="highlight-q1:1"
        renderOutputDir=""
        mapping={MAPPING}
        onClose={onClose}
        onRestoreVersion={async () => {}}
        onSubmitSequence={async (submission) => void sent.push(submission)}
      />,
    );
    await act(async () => {});
    fireEvent.change(field("End"), { target: { value: "16" } });
    fireEvent.keyDown(field("End"), { key: "Enter" });
    fireEvent.click(screen.getByTitle(/^Segmen 2: /));
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Geser segmen ke kiri" }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Render Ulang" })));

    expect(sent).toHaveLength(1);
    expect(sent[0].kind).toBe("highlight_sequence");
    expect("backgroundMusic" in sent[0] || "intro" in sent[0]).toBe(false);
    const mapping = JSON.parse(sent[0].mapping);
    expect(mapping.render).toEqual({ aspect: "9:16" });
    expect(
      mapping.segments.map(
        (s: { source_id: string; source_start: number; source_end: number; output_start: number; output_end: number }) => [
          s.source_id,
          s.source_start,
          s.source_end,
          s.output_start,
          s.output_end,
        ],
      ),
    ).toEqual([
      ["b", 2, 7, 0, 5],
      ["a", 10, 16, 5, 11],
    ]);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(trimDraftKey("highlight-q1:1"))).toBeNull();
    // The autosave of the last change, still waiting when the edit was sent, does not bring the
    // draft back while the window closes.
    await act(async () => void (await new Promise((resolve) => setTimeout(resolve, DRAFT_DELAY_MS + 100))));
    expect(localStorage.getItem(trimDraftKey("highlight-q1:1"))).toBeNull();
  });
});

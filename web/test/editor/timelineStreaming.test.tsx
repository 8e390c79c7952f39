// The Edit Workspace on a long source: the timeline fills from the worker's real progress file
// (tiles, key frames, peaks) while the asset request still runs, and a playhead move renders only
// what shows the time (the timecode, the playhead line), not the whole workspace with its header.
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { installFakeHost } from "../fakeHost";
import { recordedOutput } from "../recorded";
import { EditWorkspace } from "../../editor/workspace/EditWorkspace";

const CLIP = { clip: 1, job_label: "Talk", job_metadata_path: "/r/metadata.json", job_output_dir: "/r" };
const CONTEXT = {
  edit_cache_id: "b".repeat(24),
  source_available: true,
  source_path: "/src.mp4",
  start: 2,
  end: 8,
  source_duration: 12,
  source_fps: 25,
  min_duration: 1,
  max_duration: 12,
};

function open(answers: Record<string, unknown>) {
  const host = installFakeHost({ label: "editor-x", answers: answers as never });
  const view = render(
    <EditWorkspace clip={CLIP} clipKey="job_s:1" renderOutputDir="" onClose={() => {}} onRestoreVersion={async () => {}} />,
  );
  return { host, view };
}

describe("the Edit Workspace on a long source", () => {
  it("shows the tiles, key frames and peaks of the progress file before the asset answer", async () => {
    const progress = recordedOutput("edit_asset_progress");
    const { host, view } = open({
      clip_edit_context: CONTEXT,
      clip_edit_assets: () => new Promise(() => {}), // the sound of a long source: still decoding
      clip_edit_asset_progress: progress,
    });
    await act(async () => {});
    expect(screen.queryByTestId("waveform")).toBeNull();
    await act(async () => void fireEvent.loadedData(view.container.querySelector("video")!));
    await act(async () => {});
    expect(host.callsOf("clip_edit_assets")).toHaveLength(1);
    expect(host.callsOf("clip_edit_asset_progress")[0]).toEqual({ editCacheId: "b".repeat(24) });

    const frames = progress.frames as string[];
    expect(view.container.querySelectorAll(".ew-filmstrip img")).toHaveLength(frames.length);
    expect(screen.getByTestId("waveform")).toBeTruthy();
    const keyframes = (progress.keyframes as number[]).length;
    expect(keyframes).toBeGreaterThan(0);
    expect(screen.getByRole("radio", { name: new RegExp(`Keyframe \\(${keyframes}\\)`) })).toBeTruthy();
  });

  it("says the source has no sound only once the asset answer has none, not while it is on its way", async () => {
    let answerAssets: (value: unknown) => void = () => {};
    const { view } = open({
      clip_edit_context: CONTEXT,
      clip_edit_assets: () => new Promise((resolve) => (answerAssets = resolve)),
      clip_edit_asset_progress: {},
    });
    await act(async () => {});
    // Before the video's first data the assets are not even asked for.
    expect(screen.queryByText("Audio tidak tersedia untuk sumber ini.")).toBeNull();
    await act(async () => void fireEvent.loadedData(view.container.querySelector("video")!));
    expect(screen.queryByText("Audio tidak tersedia untuk sumber ini.")).toBeNull();
    await act(async () => answerAssets({ waveform_path: null, waveform_peaks: "", waveform_error: null, keyframes: [] }));
    await act(async () => {});
    expect(screen.getByText("Audio tidak tersedia untuk sumber ini.")).toBeTruthy();
  });

  it("renders only what shows the time when the playhead moves", async () => {
    // The header counts its renders: it shows no time, so a move must not render it.
    let headerRenders = 0;
    vi.resetModules();
    vi.doMock("../../editor/workspace/WorkspaceHeader", async (original) => {
      const real = await original<typeof import("../../editor/workspace/WorkspaceHeader")>();
      return {
        ...real,
        WorkspaceHeader: (props: Parameters<typeof real.WorkspaceHeader>[0]) => {
          headerRenders++;
          return real.WorkspaceHeader(props);
        },
      };
    });
    const { EditWorkspace: Counted } = await import("../../editor/workspace/EditWorkspace");
    const { installFakeHost: install } = await import("../fakeHost");
    install({ label: "editor-x", answers: { clip_edit_context: CONTEXT, clip_edit_assets: () => new Promise(() => {}) } as never });
    render(<Counted clip={CLIP} clipKey="job_s:1" renderOutputDir="" onClose={() => {}} onRestoreVersion={async () => {}} />);
    await act(async () => {});
    const timecode = () => screen.getByTestId("timecode").textContent;
    const line = () => (screen.getByTestId("playhead") as HTMLElement).style.left;
    expect(timecode()).toBe("0:02.0 / 0:12.0");
    const before = { header: headerRenders, line: line() };
    for (const key of ["l", "l", "j"]) fireEvent.keyDown(window, { key });
    expect(timecode()).toBe("0:03.0 / 0:12.0");
    expect(line()).not.toBe(before.line);
    expect(before.header).toBeGreaterThan(0);
    expect(headerRenders).toBe(before.header);
    vi.doUnmock("../../editor/workspace/WorkspaceHeader");
  });
});

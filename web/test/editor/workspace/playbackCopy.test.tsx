// The source monitor of an AVI source switches to the worker's MP4 copy (from its real progress
// file) as soon as the copy is there, keeping the time the editor shows and whether the video
// plays, even where the AVI's seek landed on an earlier key frame; the source stays the source of
// everything else.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { installFakeHost } from "../../fakeHost";
import { recordedOutput } from "../../recorded";
import { localFileAddress } from "../../../host";
import { EditWorkspace } from "../../../editor/workspace/EditWorkspace";

const CLIP = { clip: 1, job_label: "Rekaman", job_metadata_path: "/r/metadata.json", job_output_dir: "/r" };
const CONTEXT = {
  edit_cache_id: "c".repeat(24),
  source_available: true,
  source_path: "/rekaman.avi",
  start: 2,
  end: 8,
  source_duration: 11,
  source_fps: 24,
  min_duration: 1,
  max_duration: 11,
};

/** The media element's state as the engine keeps it: jsdom plays nothing. */
function engineVideo(video: HTMLVideoElement) {
  const state = { paused: true, time: 0, readyState: 0 };
  Object.defineProperties(video, {
    paused: { get: () => state.paused, configurable: true },
    readyState: { get: () => state.readyState, configurable: true },
    currentTime: { get: () => state.time, set: (t: number) => (state.time = t), configurable: true },
  });
  const play = vi.fn(() => {
    state.paused = false;
    return Promise.resolve();
  });
  video.play = play;
  video.pause = () => void (state.paused = true);
  return { state, play };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the source monitor of an AVI source", () => {
  it.each([
    ["paused", false],
    ["playing", true],
  ])("switches to the playback copy while %s and keeps its time", async (_name, playing) => {
    // The transport's follow loop stands still: the playhead stays where the editor put it.
    vi.stubGlobal("requestAnimationFrame", () => 0);
    const progress = recordedOutput("edit_asset_progress_playback");
    const copy = progress.playback_path as string;
    expect(copy).toMatch(/\/playback\.mp4$/);
    let answerProgress: (value: unknown) => void = () => {};
    const host = installFakeHost({
      label: "editor-x",
      answers: {
        clip_edit_context: CONTEXT,
        clip_edit_assets: () => new Promise(() => {}),
        clip_edit_asset_progress: () => new Promise((resolve) => (answerProgress = resolve)),
      } as never,
    });
    const view = render(
      <EditWorkspace clip={CLIP} clipKey="job_r:1" renderOutputDir="" onClose={() => {}} onRestoreVersion={async () => {}} />,
    );
    await act(async () => {});
    const video = view.container.querySelector<HTMLVideoElement>("[data-testid=source-video]")!;
    expect(video.getAttribute("src")).toBe(localFileAddress("/rekaman.avi"));
    const { state, play } = engineVideo(video);
    state.readyState = HTMLMediaElement.HAVE_METADATA;
    await act(async () => void fireEvent.loadedMetadata(video));
    expect(state.time).toBe(2); // the trim start
    state.time = 0; // the AVI's seek landed on its key frame at 0
    await act(async () => void fireEvent.loadedData(video));
    if (playing) await act(async () => void fireEvent.click(view.container.querySelector(".ew-play")!));
    expect(state.paused).toBe(!playing);
    expect(screen.getByTestId("timecode").textContent).toContain("0:02.0");

    await act(async () => answerProgress(progress));
    await act(async () => {});
    expect(video.getAttribute("src")).toBe(localFileAddress(copy));
    // The engine loads the new file: it stands paused at its start until its metadata is there.
    play.mockClear();
    state.paused = true;
    state.time = 0;
    fireEvent.pause(video);
    await act(async () => void fireEvent.loadedMetadata(video));
    expect(state.time).toBe(2);
    expect(play).toHaveBeenCalledTimes(playing ? 1 : 0);
    expect(state.paused).toBe(!playing);
    expect(view.container.querySelector(".ew-play")!.getAttribute("aria-label")).toBe(playing ? "Jeda" : "Putar");
    // Everything else keeps the source.
    expect(host.callsOf("clip_edit_assets")).toHaveLength(1);

    // A copy the media engine cannot play gives way to the source, at the same time.
    state.time = 0;
    await act(async () => void fireEvent.error(video));
    expect(video.getAttribute("src")).toBe(localFileAddress("/rekaman.avi"));
    await act(async () => void fireEvent.loadedMetadata(video));
    expect(state.time).toBe(2);

    // A network failure of the source (the engine's answer to a 416 at the file's end) loads the
    // same file again at the playhead, three times at the most.
    const load = vi.fn();
    video.load = load;
    Object.defineProperty(video, "error", { get: () => ({ code: 2 }), configurable: true });
    for (let failure = 1; failure <= 4; failure += 1) {
      state.time = 0;
      await act(async () => void fireEvent.error(video));
      expect(video.getAttribute("src")).toBe(localFileAddress("/rekaman.avi"));
      expect(load).toHaveBeenCalledTimes(Math.min(failure, 3));
      if (failure > 3) break;
      await act(async () => void fireEvent.loadedMetadata(video));
      expect(state.time).toBe(2);
    }
  });
});

// The transport's follow loop with "Loop rentang" and "Preview hanya rentang trim": a container
// whose seek lands before the asked time (AVI lands on the key frame at 0) must still play, and
// so must one whose seeks take many frames and land a frame's rounding early (an AVI with its
// index in WebKit's media engine, which reports the asked time until the seek has landed).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { usePlaybackFollow } from "../../../editor/workspace/usePlayback";
import type { EditValues } from "../../../editor/edit/types";

/**
 * A playing video whose seeks land on the given key frame at or before the asked time, after
 * `seekFrames` frames (while it seeks, it stands still and reports the asked time).
 */
function fakeVideo(keyFrame: (asked: number) => number, seekFrames = 0, startAt = 0) {
  let time = startAt;
  let pending: { asked: number; frames: number } | null = null;
  const seeks: number[] = [];
  const video = {
    paused: false,
    ended: false,
    playbackRate: 1,
    volume: 1,
    muted: false,
    pause: () => (video.paused = true),
    get seeking() {
      return pending !== null;
    },
    get currentTime() {
      return pending ? pending.asked : time;
    },
    set currentTime(asked: number) {
      seeks.push(asked);
      if (seekFrames === 0) time = keyFrame(asked);
      else pending = { asked, frames: seekFrames };
    },
    advance: (seconds: number) => {
      if (!pending) time += seconds;
      else if (--pending.frames <= 0) {
        time = keyFrame(pending.asked);
        pending = null;
      }
    },
  };
  return { video, seeks };
}

let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => frames.push(run));
  vi.stubGlobal("cancelAnimationFrame", () => {});
});
afterEach(() => vi.unstubAllGlobals());

function runFrames(count: number, video: { advance(s: number): void }) {
  for (let i = 0; i < count; i += 1) {
    const due = frames;
    frames = [];
    for (const run of due) run(0);
    video.advance(1 / 30);
  }
}

describe("playing a trimmed range", () => {
  it.each([
    ["an exact seek (MP4)", (asked: number) => asked, 0, 0],
    ["a seek that lands on the key frame at 0 (AVI)", () => 0, 0, 0],
    // The editor put the video at the trim start when it loaded; it landed just before it.
    ["slow seeks landing a little early (AVI with its index)", (asked: number) => asked - 0.0004, 20, 0.7996],
  ])("plays into the range and loops after %s", (_name, keyFrame, seekFrames, startAt) => {
    const { video, seeks } = fakeVideo(keyFrame, seekFrames, startAt);
    const values = { current: { start: 0.8, end: 1.6 } as EditValues };
    let playhead = 0;
    const seek = (t: number) => {
      playhead = t;
      video.currentTime = t;
    };
    renderHook(() =>
      usePlaybackFollow({
        videoRef: { current: video as unknown as HTMLVideoElement },
        switching: { current: false },
        valuesRef: values,
        playing: true,
        rangeOnly: true,
        setPlayhead: (t) => (playhead = t),
        setPlaying: () => {},
        seek,
        loop: true,
        rate: 1,
        volume: 1,
        muted: false,
        videoSize: [640, 360],
      }),
    );
    // It gets into the range within a second, after at most one seek.
    let framesToRange = 0;
    while ((video.seeking || video.currentTime < 0.85) && framesToRange < 60) {
      runFrames(1, video);
      framesToRange += 1;
    }
    expect(framesToRange).toBeLessThan(40);
    expect(seeks.length).toBeLessThanOrEqual(1);
    // Then it loops at the end, one seek back per pass, never stalling before the start.
    runFrames(90, video);
    expect(seeks.length).toBeGreaterThanOrEqual(2);
    expect(seeks.length).toBeLessThanOrEqual(5);
    expect(playhead).toBeLessThan(1.6 + 0.1);
  });
});

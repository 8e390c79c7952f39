// The Edit Workspace's background requests under fake timers: a superseded analysis window or
// framing answer is dropped, the filmstrip progress polls every 250 ms without overlapping
// calls, and an answer that arrives after polling stopped is not used.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../fakeHost";
import { AnalysisWindowFetcher, FramingTrackFetcher, pollAssetProgress } from "../../editor/workspace/loaders";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("extra analysis around the playhead", () => {
  const known = Array.from({ length: 61 }, (_, i) => ({ time: 100 + i })); // 100..160 s

  it("asks 200 ms after the last move near the edge, never well inside, and uses only the newest answer", async () => {
    const answers: ReturnType<typeof deferred<unknown>>[] = [];
    const host = installFakeHost({
      answers: {
        clip_edit_analysis_window: () => {
          const next = deferred<unknown>();
          answers.push(next);
          return next.promise;
        },
      },
    });
    const got = vi.fn();
    const fetcher = new AnalysisWindowFetcher("/src.mp4", got);

    fetcher.moved(130, known, null); // 30 s inside: nothing
    vi.advanceTimersByTime(1000);
    expect(host.callsOf("clip_edit_analysis_window")).toEqual([]);

    fetcher.moved(155, known, null); // 5 s from the end
    vi.advanceTimersByTime(150);
    fetcher.moved(156, known, null); // restarts the 200 ms
    vi.advanceTimersByTime(199);
    expect(host.callsOf("clip_edit_analysis_window")).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(host.callsOf("clip_edit_analysis_window")).toEqual([{ sourcePath: "/src.mp4", start: 96, end: 216 }]);

    fetcher.moved(20, known, null); // a second request before the first answered
    vi.advanceTimersByTime(200);
    expect(host.callsOf("clip_edit_analysis_window")[1]).toEqual({ sourcePath: "/src.mp4", start: 0, end: 80 });

    answers[1]!.resolve({ samples: [{ time: 20 }] });
    await flush();
    answers[0]!.resolve({ samples: [{ time: 156 }] }); // superseded: dropped
    await flush();
    expect(got).toHaveBeenCalledTimes(1);
    expect(got).toHaveBeenCalledWith({ start: 0, end: 80, samples: [{ time: 20 }] });

    // An answer without a sample list, a failure and an answer after closing are not used.
    fetcher.moved(500, known, null);
    vi.advanceTimersByTime(200);
    answers[2]!.resolve({ nope: true });
    await flush();
    fetcher.moved(700, known, null);
    vi.advanceTimersByTime(200);
    answers[3]!.reject("kaput");
    await flush();
    fetcher.moved(900, known, null);
    vi.advanceTimersByTime(200);
    fetcher.close();
    answers[4]!.resolve({ samples: [] });
    await flush();
    expect(got).toHaveBeenCalledTimes(1);
  });
});

describe("framing preview track", () => {
  it("keeps only the answer of the newest change and clears the track on failure", async () => {
    const answers: ReturnType<typeof deferred<unknown>>[] = [];
    const host = installFakeHost({
      answers: {
        clip_effective_framing: () => {
          const next = deferred<unknown>();
          answers.push(next);
          return next.promise;
        },
      },
    });
    const got = vi.fn();
    const fetcher = new FramingTrackFetcher(got);
    const clip = { metadataPath: "/r/metadata.json", clipIndex: 2 };
    fetcher.changed(clip, 1, 5, []);
    vi.advanceTimersByTime(250);
    fetcher.changed(clip, 1, 6, [{ id: "c" }]);
    vi.advanceTimersByTime(250);
    expect(host.callsOf("clip_effective_framing")[1]).toEqual({
      metadataPath: "/r/metadata.json",
      clipIndex: 2,
      start: 1,
      end: 6,
      automationCorrections: '[{"id":"c"}]',
    });
    answers[0]!.resolve({ version: 1, start: 1, end: 5, fps: 10, frames: [] });
    answers[1]!.resolve({ version: 2, frames: [] }); // not version 1: ignored
    await flush();
    expect(got).not.toHaveBeenCalled();
    fetcher.changed(clip, 2, 6, []);
    vi.advanceTimersByTime(250);
    answers[2]!.reject("worker failed");
    await flush();
    expect(got).toHaveBeenCalledWith(null);
  });
});

describe("filmstrip progress", () => {
  it("polls at once and every 250 ms, skips a tick while a call runs, and drops answers after stopping", async () => {
    const answers: ReturnType<typeof deferred<unknown>>[] = [];
    const host = installFakeHost({
      answers: {
        clip_edit_asset_progress: () => {
          const next = deferred<unknown>();
          answers.push(next);
          return next.promise;
        },
      },
    });
    const frames = vi.fn();
    const stop = pollAssetProgress("a".repeat(24), frames);
    expect(host.callsOf("clip_edit_asset_progress")).toEqual([{ editCacheId: "a".repeat(24) }]);
    vi.advanceTimersByTime(750); // the first call still runs: no more calls
    expect(answers).toHaveLength(1);
    answers[0]!.resolve({ frames: ["/f0.jpg", null, 7] });
    await flush();
    expect(frames).toHaveBeenLastCalledWith({ filmstrip_frames: ["/f0.jpg", null, 7] });
    vi.advanceTimersByTime(250);
    expect(answers).toHaveLength(2);
    answers[1]!.reject("busy"); // ignored
    await flush();
    vi.advanceTimersByTime(250);
    expect(answers).toHaveLength(3);
    answers[2]!.resolve({ frames: "not a list" }); // ignored
    await flush();
    vi.advanceTimersByTime(250);
    stop();
    answers[3]!.resolve({ frames: ["/late.jpg"] }); // after stop: dropped
    await flush();
    vi.advanceTimersByTime(1000);
    expect(answers).toHaveLength(4);
    expect(frames).toHaveBeenCalledTimes(1);
  });
});

// The Edit Workspace's requests to the host, each tied to its trigger so that a superseded
// answer is dropped: the context of a load (a generation number), the timeline assets once the
// source has data, the filmstrip's progress every 250 ms while the assets are prepared, extra
// analysis samples around the playhead (200 ms after the last move, only the newest answer),
// and the framing preview track (250 ms after the last change).
import { invoke } from "../../host";
import { isPlainObject } from "../../common/storage";
import { acceptFramingTrack, analysisWindowAround, assetProgressFields, insideKnownSamples, type FramingTrack } from "../edit/context";
import type { AnalysisSample, AnalysisWindow } from "../edit/types";

export interface ClipRef {
  metadataPath: string;
  clipIndex: number;
  renderOutputDir?: string;
  /** A bare source video instead of a clip (a highlight compilation's active segment). */
  source?: { path: string; outputSize: [number, number] };
}

const clipArgs = (clip: ClipRef) => ({
  metadataPath: clip.metadataPath,
  clipIndex: clip.clipIndex,
  ...(clip.renderOutputDir ? { renderOutputDir: clip.renderOutputDir } : {}),
});

const sourceArgs = (source: NonNullable<ClipRef["source"]>, includeAssets: boolean) => ({
  sourcePath: source.path,
  outputSize: source.outputSize,
  includeAssets,
});

export const requestClipContext = (clip: ClipRef) =>
  clip.source ? invoke("source_edit_context", sourceArgs(clip.source, false)) : invoke("clip_edit_context", clipArgs(clip));
export const requestClipAssets = (clip: ClipRef) =>
  clip.source ? invoke("source_edit_context", sourceArgs(clip.source, true)) : invoke("clip_edit_assets", clipArgs(clip));

export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Timers a controller uses; tests hand in fake ones through vitest's timer mocks. */
const timers = {
  set: (run: () => void, ms: number) => window.setTimeout(run, ms),
  clear: (id: number) => window.clearTimeout(id),
  every: (run: () => void, ms: number) => window.setInterval(run, ms),
  stop: (id: number) => window.clearInterval(id),
};

/**
 * Polls the timeline assets' progress of one edit cache: once at once and then every 250 ms,
 * skipping a tick while the previous call runs, handing on the asset fields it holds so far (see
 * `assetProgressFields`). Failures are ignored. `stop` ends it; an answer arriving after `stop` is
 * dropped.
 */
export function pollAssetProgress(editCacheId: string, onProgress: (fields: Record<string, unknown>) => void): () => void {
  let stopped = false;
  let running = false;
  const tick = () => {
    if (stopped || running) return;
    running = true;
    invoke("clip_edit_asset_progress", { editCacheId })
      .then((answer) => {
        const fields = assetProgressFields(answer);
        if (!stopped && fields) onProgress(fields);
      })
      .catch(() => {})
      .finally(() => {
        running = false;
      });
  };
  tick();
  const id = timers.every(tick, 250);
  return () => {
    stopped = true;
    timers.stop(id);
  };
}

/**
 * Extra analysis samples around the playhead: `moved` is told every playhead move; when the
 * playhead is not well inside what is known, a window of ±60 s is requested 200 ms after the last
 * move. Only the newest request's answer is handed on.
 */
export class AnalysisWindowFetcher {
  private timer: number | null = null;
  private counter = 0;
  private closed = false;

  constructor(
    private readonly sourcePath: string,
    private readonly onWindow: (window: AnalysisWindow) => void,
  ) {}

  moved(playhead: number, samples: readonly AnalysisSample[], current: AnalysisWindow | null): void {
    if (this.closed) return;
    if (this.timer !== null) timers.clear(this.timer);
    this.timer = null;
    if (insideKnownSamples(playhead, samples, current)) return;
    this.timer = timers.set(() => {
      this.timer = null;
      const ticket = ++this.counter;
      const range = analysisWindowAround(playhead);
      invoke("clip_edit_analysis_window", { sourcePath: this.sourcePath, start: range.start, end: range.end })
        .then((answer) => {
          if (this.closed || ticket !== this.counter) return;
          if (isPlainObject(answer) && Array.isArray(answer.samples)) {
            this.onWindow({ start: range.start, end: range.end, samples: answer.samples as AnalysisSample[] });
          }
        })
        .catch(() => {});
    }, 200);
  }

  close(): void {
    this.closed = true;
    if (this.timer !== null) timers.clear(this.timer);
  }
}

/**
 * The framing preview track: `changed` restarts a 250 ms wait, then asks the host; a newer change
 * makes a pending answer unused. A failure clears the track.
 */
export class FramingTrackFetcher {
  private timer: number | null = null;
  private counter = 0;
  private closed = false;

  constructor(private readonly onTrack: (track: FramingTrack | null) => void) {}

  changed(clip: ClipRef, start: number, end: number, corrections: unknown[]): void {
    if (this.closed) return;
    if (this.timer !== null) timers.clear(this.timer);
    const ticket = ++this.counter;
    this.timer = timers.set(() => {
      this.timer = null;
      invoke("clip_effective_framing", {
        ...clipArgs(clip),
        start,
        end,
        automationCorrections: JSON.stringify(corrections),
      })
        .then((answer) => {
          if (this.closed || ticket !== this.counter) return;
          const track = acceptFramingTrack(answer);
          if (track) this.onTrack(track);
        })
        .catch(() => {
          if (!this.closed && ticket === this.counter) this.onTrack(null);
        });
    }, 250);
  }

  close(): void {
    this.closed = true;
    if (this.timer !== null) timers.clear(this.timer);
  }
}

// The data of one clip-mode Edit Workspace: the context (loaded "metadata-first"), the timeline
// assets once the source video has data, their progress meanwhile (tiles, key frames, peaks), extra analysis samples
// around the playhead and the framing preview track. Every answer is tied to its load.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { failedAssets, mergeAssets, mergeSamples, normalizeContext, type FramingTrack } from "../edit/context";
import type { AnalysisWindow, AutomationCorrection, EditContext } from "../edit/types";
import {
  AnalysisWindowFetcher,
  FramingTrackFetcher,
  errorText,
  pollAssetProgress,
  requestClipAssets,
  requestClipContext,
  type ClipRef,
} from "./loaders";

export interface EditData {
  context: EditContext | null;
  error: string | null;
  /** Seconds since the load began, while loading. */
  elapsed: number;
  /** Increases with every load that succeeded. */
  loadNumber: number;
  assetsLoading: boolean;
  samples: EditContext["analysis_samples"];
  analysisWindow: AnalysisWindow | null;
  framingTrack: FramingTrack | null;
  reload(): void;
  /** The source video has its first data: request the assets once per load. */
  sourceHasData(): void;
  retryAssets(): void;
  playheadMoved(t: number): void;
  trimChanged(start: number, end: number, corrections: AutomationCorrection[]): void;
}

export function useEditData(clip: ClipRef): EditData {
  const [context, setContext] = useState<EditContext | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [loadNumber, setLoadNumber] = useState(0);
  const [attempt, setAttempt] = useState(0);
  const [assetsLoading, setAssetsLoading] = useState(false);
  // Whether this load's asset request has been answered: until then the waveform is still to come.
  const [assetsAnswered, setAssetsAnswered] = useState(false);
  const [analysisWindow, setAnalysisWindow] = useState<AnalysisWindow | null>(null);
  const [framingTrack, setFramingTrack] = useState<FramingTrack | null>(null);
  const generation = useRef(0);
  const assetsSent = useRef(false);
  // Set from the asset request until its answer: progress read before the answer never lands after it.
  const assetsPending = useRef(false);
  const contextRef = useRef<EditContext | null>(null);
  contextRef.current = context;

  // Initial load: again for another clip or a retry; older answers are dropped.
  useEffect(() => {
    const mine = ++generation.current;
    const began = performance.now();
    setContext(null);
    setError(null);
    setFramingTrack(null);
    setAssetsLoading(false);
    setAssetsAnswered(false);
    setElapsed(0);
    assetsSent.current = false;
    const counter = window.setInterval(() => setElapsed((performance.now() - began) / 1000), 200);
    requestClipContext(clip)
      .then((answer) => {
        if (mine !== generation.current) return;
        setContext(normalizeContext(answer));
        setLoadNumber((n) => n + 1);
      })
      .catch((failure: unknown) => {
        if (mine === generation.current) setError(errorText(failure));
      })
      .finally(() => window.clearInterval(counter));
    return () => {
      window.clearInterval(counter);
      if (generation.current === mine) generation.current++;
    };
  }, [clip.metadataPath, clip.clipIndex, clip.renderOutputDir, clip.source?.path, attempt]);

  const requestAssets = useCallback(() => {
    const current = contextRef.current;
    if (!current || !current.source_available || assetsSent.current) return;
    assetsSent.current = true;
    const mine = generation.current;
    setAssetsLoading(true);
    assetsPending.current = true;
    const answered = () => {
      if (mine === generation.current) assetsPending.current = false;
      return mine === generation.current;
    };
    requestClipAssets(clip)
      .then((answer) => answered() && setContext((c) => (c ? mergeAssets(c, answer) : c)))
      .catch((failure: unknown) => answered() && setContext((c) => (c ? failedAssets(c, errorText(failure)) : c)))
      .finally(() => {
        if (mine !== generation.current) return;
        setAssetsLoading(false);
        setAssetsAnswered(true);
      });
  }, [clip.metadataPath, clip.clipIndex, clip.renderOutputDir, clip.source?.path]);

  // The assets' progress while they are prepared: filmstrip tiles, then key frames and peaks.
  const editCacheId = context?.edit_cache_id ?? "";
  useEffect(() => {
    if (!assetsLoading || !editCacheId) return;
    return pollAssetProgress(editCacheId, (fields) => {
      if (assetsPending.current) setContext((c) => (c ? mergeAssets(c, fields) : c));
    });
  }, [assetsLoading, editCacheId]);

  // Extra analysis around the playhead, per source.
  const sourcePath = context?.source_path ?? "";
  const sourceAvailable = context?.source_available ?? false;
  const windowFetcher = useRef<AnalysisWindowFetcher | null>(null);
  useEffect(() => {
    setAnalysisWindow(null);
    if (!sourcePath || !sourceAvailable) return;
    const fetcher = new AnalysisWindowFetcher(sourcePath, setAnalysisWindow);
    windowFetcher.current = fetcher;
    return () => {
      fetcher.close();
      if (windowFetcher.current === fetcher) windowFetcher.current = null;
    };
  }, [sourcePath, sourceAvailable]);
  const windowRef = useRef(analysisWindow);
  windowRef.current = analysisWindow;
  const playheadMoved = useCallback((t: number) => {
    const current = contextRef.current;
    if (current) windowFetcher.current?.moved(t, current.analysis_samples, windowRef.current);
  }, []);

  // The framing preview track.
  const framingFetcher = useRef<FramingTrackFetcher | null>(null);
  useEffect(() => {
    const fetcher = new FramingTrackFetcher(setFramingTrack);
    framingFetcher.current = fetcher;
    return () => fetcher.close();
  }, [clip.metadataPath, clip.clipIndex, clip.renderOutputDir]);
  const trimChanged = useCallback(
    (start: number, end: number, corrections: AutomationCorrection[]) => {
      const current = contextRef.current;
      // A bare source (sequence mode) has no clip whose framing the host could compute.
      if (!current || !current.source_available || end - start < 0.5 || clip.source) return;
      framingFetcher.current?.changed(clip, start, end, corrections);
    },
    [clip.metadataPath, clip.clipIndex, clip.renderOutputDir],
  );

  const samples = useMemo(
    () => (context ? mergeSamples(context.analysis_samples, analysisWindow) : []),
    [context?.analysis_samples, analysisWindow],
  );

  return {
    context,
    error,
    elapsed,
    loadNumber,
    // The assets count as on their way from the context's answer (their request waits for the
    // video's first data) until their own answer, so nothing reads their absence as missing.
    assetsLoading: assetsLoading || (context?.source_available === true && !assetsAnswered),
    samples,
    analysisWindow,
    framingTrack,
    reload: () => setAttempt((n) => n + 1),
    sourceHasData: requestAssets,
    retryAssets: () => {
      assetsSent.current = false;
      requestAssets();
    },
    playheadMoved,
    trimChanged,
  };
}

// The party camera tiles' videos: each stream's file is opened through the host first (which
// also lets the page play it); then its muted tile video follows the main video: it takes the
// main video's rate, plays and pauses with it, and is re-seeked to its own stream time of the
// main video's clip time when it drifts too far (further while playing, where a seek stalls).
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { invoke } from "../../host";
import { errorText } from "../workspace/loaders";
import { PARTY_OUTPUT_SIZE } from "./usePartyState";
import { referenceOffset, sourcesOf, streamTime, type EditedCandidate } from "./partyEdit";

export const TILE_DRIFT_PLAYING = 0.3;
export const TILE_DRIFT_PAUSED = 0.04;

/** Where a tile must seek to, or null when it is close enough to its target. */
export function tileSeekTarget(tileTime: number, target: number, playing: boolean): number | null {
  return Math.abs(tileTime - target) > (playing ? TILE_DRIFT_PLAYING : TILE_DRIFT_PAUSED) ? target : null;
}

export const openFailedText = (title: string, error: string) => `${title} tidak bisa dibuka: ${error}`;

export interface CameraTiles {
  /** Streams whose file the host opened. */
  ready: Record<string, boolean>;
  /** The tile video element of a stream (ref callback target). */
  bind(streamId: string): (video: HTMLVideoElement | null) => void;
  video(streamId: string): HTMLVideoElement | null;
  /** Brings every tile to the main video's time, rate and play state. */
  follow(): void;
}

export function useCameraTiles(
  candidate: EditedCandidate,
  mainVideo: RefObject<HTMLVideoElement>,
  playing: boolean,
  playhead: number,
  status: (text: string) => void,
): CameraTiles {
  const [ready, setReady] = useState<Record<string, boolean>>({});
  const videos = useRef(new Map<string, HTMLVideoElement>());
  const binders = useRef(new Map<string, (video: HTMLVideoElement | null) => void>());
  const candidateRef = useRef(candidate);
  candidateRef.current = candidate;
  const statusRef = useRef(status);
  statusRef.current = status;

  // Each stream's file, opened once per path.
  const paths = sourcesOf(candidate)
    .filter((s) => typeof s.path === "string" && s.path !== "")
    .map((s) => [s.stream_id, s.path as string, typeof s.title === "string" && s.title ? s.title : s.stream_id] as const);
  const pathKey = JSON.stringify(paths);
  useEffect(() => {
    let active = true;
    for (const [id, path, title] of paths) {
      invoke("source_edit_context", { sourcePath: path, outputSize: PARTY_OUTPUT_SIZE, includeAssets: false })
        .then(() => active && setReady((r) => ({ ...r, [id]: true })))
        .catch((failure: unknown) => active && statusRef.current(openFailedText(title, errorText(failure))));
    }
    return () => {
      active = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pathKey]);

  const follow = useCallback(() => {
    const main = mainVideo.current;
    if (!main) return;
    const c = candidateRef.current;
    const clipTime = main.currentTime - referenceOffset(c);
    const running = !main.paused && !main.ended;
    for (const [id, tile] of videos.current) {
      if (tile.readyState < 1) continue;
      if (tile.playbackRate !== main.playbackRate) tile.playbackRate = main.playbackRate;
      const target = tileSeekTarget(tile.currentTime, streamTime(c, id, clipTime), running);
      if (target !== null) tile.currentTime = target;
      if (running && tile.paused) void tile.play().catch(() => {});
      else if (!running && !tile.paused) tile.pause();
    }
  }, [mainVideo]);

  // Every animation frame while playing; once on pause and on every seek.
  useEffect(() => {
    if (!playing) return;
    let frame = requestAnimationFrame(function step() {
      follow();
      frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing, follow]);
  useEffect(() => {
    if (!playing) follow();
  }, [playing, playhead, follow]);

  const bind = (streamId: string) => {
    let binder = binders.current.get(streamId);
    if (!binder) {
      binder = (video) => {
        if (video) videos.current.set(streamId, video);
        else videos.current.delete(streamId);
      };
      binders.current.set(streamId, binder);
    }
    return binder;
  };

  return { ready, bind, video: (id) => videos.current.get(id) ?? null, follow };
}

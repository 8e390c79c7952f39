// The Edit Workspace's transport: seeking, play and pause (within the trim range when asked),
// and while playing the playhead following the video, looping or stopping at the trim end; the
// rate and volume reach the video.
import { useCallback, useEffect } from "react";
import type { RefObject } from "react";
import type { EditValues } from "../edit/types";

// A video this close to a time is there already: a seek lands on a frame, which may lie a little
// before the time asked for, and seeking again to the same place only restarts the slow part.
const AT_TIME_SLACK = 0.05;

interface PlaybackArgs {
  videoRef: RefObject<HTMLVideoElement>;
  /** True while the video changes to another file of the same source (see playbackSource.ts). */
  switching: { readonly current: boolean };
  duration: number;
  valuesRef: { readonly current: EditValues };
  playheadRef: { readonly current: number };
  playing: boolean;
  rangeOnly: boolean;
  setPlayhead(t: number): void;
  setPlaying(playing: boolean): void;
}

export function usePlaybackControls({
  videoRef,
  switching,
  duration,
  valuesRef,
  playheadRef,
  playing,
  rangeOnly,
  setPlayhead,
  setPlaying,
}: PlaybackArgs) {
  const seek = useCallback(
    (t: number) => {
      const clamped = Math.min(Math.max(0, t), duration);
      setPlayhead(clamped);
      const video = videoRef.current;
      if (video && Math.abs(video.currentTime - clamped) > 0.001) video.currentTime = clamped;
    },
    [duration],
  );

  const pause = () => {
    videoRef.current?.pause();
    setPlaying(false);
  };
  const play = () => {
    const video = videoRef.current;
    if (!video) return;
    const v = valuesRef.current;
    const outside = playheadRef.current < v.start - AT_TIME_SLACK || playheadRef.current >= v.end;
    if (rangeOnly && outside && Math.abs(video.currentTime - v.start) > AT_TIME_SLACK) seek(v.start);
    // A change of file cuts a play that has not begun; the switch plays the new file on.
    void video.play().catch(() => {
      if (!switching.current) setPlaying(false);
    });
    setPlaying(true);
  };
  const playPause = () => (playing ? pause() : play());
  const stop = () => {
    pause();
    seek(valuesRef.current.start);
  };
  const nudge = (seconds: number) => seek(playheadRef.current + seconds);
  return { seek, pause, play, playPause, stop, nudge };
}

interface FollowArgs extends Omit<PlaybackArgs, "duration" | "playheadRef"> {
  seek(t: number): void;
  loop: boolean;
  rate: number;
  volume: number;
  muted: boolean;
  /** The video's size: known once its metadata loaded, when the video element is there. */
  videoSize: [number, number] | null;
}

export function usePlaybackFollow({
  videoRef,
  switching,
  valuesRef,
  playing,
  rangeOnly,
  setPlayhead,
  setPlaying,
  seek,
  loop,
  rate,
  volume,
  muted,
  videoSize,
}: FollowArgs) {
  // While playing the playhead follows the video, looping or stopping at the trim end.
  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    // A seek into the range is made once per entry: some containers (AVI without an index) land
    // on an earlier key frame, and seeking again on every frame would hold the video there for
    // ever. After a landing before the start, the video plays on into the range. While a seek
    // runs the video reports the time asked for, not where it will land: nothing is decided
    // then, and no second seek is started before the first has landed.
    let enteringRange = false;
    const seekToStart = (start: number) => {
      enteringRange = true;
      seek(start);
    };
    const follow = () => {
      const video = videoRef.current;
      if (!video) return;
      const t = video.currentTime;
      const v = valuesRef.current;
      // A change of file is waited out like a seek: the new file stands at its start until then.
      if (video.seeking || switching.current) {
        frame = requestAnimationFrame(follow);
        return;
      }
      if (t >= v.end) {
        if (loop) seekToStart(v.start);
        else if (rangeOnly) {
          video.pause();
          setPlaying(false);
          setPlayhead(t);
          return;
        } else setPlayhead(t);
      } else if (t < v.start - AT_TIME_SLACK && rangeOnly && !enteringRange) seekToStart(v.start);
      else {
        if (t >= v.start) enteringRange = false;
        setPlayhead(t);
      }
      if (video.paused || video.ended) {
        setPlaying(false);
        return;
      }
      frame = requestAnimationFrame(follow);
    };
    frame = requestAnimationFrame(follow);
    return () => cancelAnimationFrame(frame);
  }, [playing, loop, rangeOnly, seek]);

  // Rate and volume reach the video.
  useEffect(() => {
    const video = videoRef.current;
    if (!video) return;
    video.playbackRate = rate;
    video.volume = volume;
    video.muted = muted;
  }, [rate, volume, muted, videoSize]);
}

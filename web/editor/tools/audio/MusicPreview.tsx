// The music under the preview: a hidden audio element that follows the video (plays while it
// plays at the video's own rate, re-seeks when it drifts more than 0.35 s, ducks under subtitle
// cues) and measures the song's length once its metadata has loaded.
import { useEffect, useRef, type RefObject } from "react";
import { localFileAddress } from "../../../host";
import type { BackgroundMusic, Cue } from "../editTypes";
import { musicPreview, needsReseek, oneDecimal } from "./music";

export interface MusicPreviewProps {
  music: BackgroundMusic;
  playhead: number;
  trimStart: number;
  trimEnd: number;
  videoPlaying: boolean;
  cues: readonly Cue[];
  volume: number;
  muted: boolean;
  /** The source video: the song plays at its rate, else it would drift and re-seek over and over. */
  video?: RefObject<HTMLVideoElement | null>;
  /** The song's measured length, one decimal. */
  onDuration(seconds: number): void;
}

export function MusicPreview(props: MusicPreviewProps) {
  const audio = useRef<HTMLAudioElement | null>(null);
  useEffect(() => {
    const element = audio.current;
    if (!element) return;
    const state = musicPreview({
      music: props.music,
      playhead: props.playhead,
      trimStart: props.trimStart,
      trimEnd: props.trimEnd,
      elementDuration: element.duration,
      videoPlaying: props.videoPlaying,
      cues: props.cues,
      editorVolume: props.volume,
      muted: props.muted,
    });
    element.volume = state.volume;
    if (!state.playing) {
      if (!element.paused) element.pause();
      return;
    }
    const rate = props.video?.current?.playbackRate;
    if (typeof rate === "number" && rate > 0 && element.playbackRate !== rate) element.playbackRate = rate;
    if (needsReseek(element.currentTime, state.position)) element.currentTime = Math.max(0, state.position);
    if (element.paused) void element.play().catch(() => {});
  });
  return (
    <audio
      ref={audio}
      src={localFileAddress(props.music.path)}
      preload="auto"
      data-testid="music-preview"
      onLoadedMetadata={(e) => {
        const seconds = e.currentTarget.duration;
        if (Number.isFinite(seconds) && seconds > 0 && props.music.duration !== oneDecimal(seconds)) props.onDuration(oneDecimal(seconds));
      }}
    />
  );
}

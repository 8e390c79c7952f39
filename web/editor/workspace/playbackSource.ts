// The file the source monitor plays: the source, or once the worker has made it the playback copy
// of the source (an MP4 of an AVI, whose seeks land at once in the media engine). The copy only
// plays: renders, the filmstrip and every other use keep the source. A switch from the source to
// its copy keeps the time the editor shows (the playhead: a seek in an AVI may have landed on an
// earlier key frame) and whether the video plays; while it runs, the transport leaves the video
// alone (the new file stands paused at its start until its metadata is there). A copy the media
// engine cannot play gives way to the source the same way, and a network failure of the source
// loads it again the same way.
import { useEffect, useRef, useState } from "react";
import type { RefObject } from "react";

export interface PlaybackSource {
  /** The file the video element plays. */
  path: string;
  /** True from a switch of file until the new file stands where the old one stood. */
  switching: { readonly current: boolean };
  /**
   * The played file's metadata is there: after a switch its time and playing are put back, else
   * `firstLoad` places the video (its first file, or another source).
   */
  loadedMetadata(video: HTMLVideoElement, firstLoad: (video: HTMLVideoElement) => void): void;
  /**
   * The played file failed in the media engine: a copy gives way to the source; the source, after a
   * network failure, is loaded again at the playhead.
   */
  failed(): void;
}

/** Loads of a file again after a network failure of the media engine, at the most. */
const MAX_RELOADS = 3;
/** MediaError.MEDIA_ERR_NETWORK. */
const MEDIA_ERR_NETWORK = 2;

interface Resume {
  /** Null when the old file had no metadata yet: the new one is placed as a first load. */
  time: number | null;
  playing: boolean;
}

export function usePlaybackSource(
  videoRef: RefObject<HTMLVideoElement>,
  playheadRef: { readonly current: number },
  sourcePath: string,
  playbackPath: string | null,
): PlaybackSource {
  const [failedCopy, setFailedCopy] = useState<string | null>(null);
  const wanted = playbackPath && playbackPath !== failedCopy ? playbackPath : sourcePath;
  const [shown, setShown] = useState({ path: wanted, source: sourcePath });
  const resume = useRef<Resume | null>(null);
  const switching = useRef(false);
  useEffect(() => {
    if (wanted === shown.path) return;
    const video = videoRef.current;
    // Only the same source's copy carries the time over; another source starts as its own.
    if (video && sourcePath === shown.source) {
      const hasMetadata = video.readyState >= HTMLMediaElement.HAVE_METADATA;
      resume.current = { time: hasMetadata ? playheadRef.current : null, playing: !video.paused };
      switching.current = true;
    } else resume.current = null;
    setShown({ path: wanted, source: sourcePath });
  }, [videoRef, playheadRef, wanted, sourcePath, shown]);

  const loadedMetadata = (video: HTMLVideoElement, firstLoad: (video: HTMLVideoElement) => void) => {
    const state = resume.current;
    resume.current = null;
    if (state?.time != null) video.currentTime = state.time;
    else firstLoad(video);
    if (state?.playing) void video.play().catch(() => {});
    switching.current = false;
  };
  const reloads = useRef({ path: "", count: 0 });
  const failed = () => {
    if (shown.path !== sourcePath) {
      setFailedCopy(shown.path);
      return;
    }
    // A read the media engine asks for at the very end of the file (an AVI's demuxer looking for
    // its index) is answered 416, which this engine takes for a network failure: the same file is
    // loaded again where it stood, a few times at the most.
    const video = videoRef.current;
    if (!video || video.error?.code !== MEDIA_ERR_NETWORK) return;
    if (reloads.current.path !== shown.path) reloads.current = { path: shown.path, count: 0 };
    if (reloads.current.count >= MAX_RELOADS) return;
    reloads.current.count += 1;
    resume.current = { time: playheadRef.current, playing: !video.paused };
    switching.current = true;
    video.load();
  };
  return { path: shown.path, switching, loadedMetadata, failed };
}

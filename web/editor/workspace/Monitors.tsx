// The Edit Workspace's two monitors: the source video (played from its playback copy when the
// worker made one) with the tools' overlays, and the output preview with its status line.
import type { ReactNode, RefObject } from "react";
import { localFileAddress } from "../../host";
import type { PlaybackSource } from "./playbackSource";
import { aspectName } from "./viewChoices";

interface MonitorsProps {
  videoRef: RefObject<HTMLVideoElement>;
  playback: PlaybackSource;
  /** The clip's thumbnail shown before the video has a frame ("" for none). */
  posterPath: string;
  videoSize: [number, number] | null;
  outputSize: [number, number];
  sourceOverlays: ReactNode;
  output: ReactNode;
  /** The output's status line, when shown. */
  outputStatus?: ReactNode;
  showOutputStatus: boolean;
  onLoadedMetadata(video: HTMLVideoElement): void;
  onLoadedData(): void;
  onPause(): void;
}

export function Monitors(props: MonitorsProps) {
  const { videoSize, outputSize } = props;
  return (
    <div className="ew-monitors">
      <figure className="ew-monitor">
        <figcaption>
          {videoSize ? ["Sumber", " ", aspectName(videoSize[0], videoSize[1]), " ", "+ analisis"] : "Sumber + analisis"}
        </figcaption>
        <video
          ref={props.videoRef}
          data-testid="source-video"
          src={localFileAddress(props.playback.path)}
          preload="metadata"
          poster={props.posterPath ? localFileAddress(props.posterPath) : undefined}
          onLoadedMetadata={(event) => props.playback.loadedMetadata(event.currentTarget, props.onLoadedMetadata)}
          onLoadedData={props.onLoadedData}
          onError={props.playback.failed}
          onPause={() => {
            if (!props.playback.switching.current) props.onPause();
          }}
        />
        {props.sourceOverlays}
      </figure>
      <figure className="ew-monitor ew-output">
        <figcaption>
          Preview output {outputSize[0]}x{outputSize[1]}
        </figcaption>
        {props.output}
        {props.showOutputStatus && <p className="ew-output-status">{props.outputStatus}</p>}
      </figure>
    </div>
  );
}

// The editing tools as the workspace uses them: one hook that holds the framing session and
// derives what the tools share at the playhead (the corrected analysis sample, the framing frame,
// the tracked centre), and gives the workspace the tool panels, the output monitor's content
// (canvas, editable caption, music) and the crop-keyframe action of the key M and the timeline.
import { useEffect, useRef, useState, type RefObject } from "react";
import { framingFrameAt, sampleAt, type FramingTrack } from "../edit/context";
import { AtPlayhead, type PlayheadStore } from "../edit/playheadStore";
import type { EditContext, EditValues } from "../edit/types";
import { AudioPanel } from "./audio/AudioPanel";
import { MusicPreview } from "./audio/MusicPreview";
import type { AnalysisSample, Cue, FramingFrame } from "./editTypes";
import { FramingPanel } from "./framing/FramingPanel";
import { clamp } from "../../common/numbers";
import { normaliseKeyframes, primaryPanel } from "./framing/framingMath";
import { addKeyframeHere, newFramingSession, type FramingEnv } from "./framing/framingSession";
import { OutputPreview, type OutputPreviewProps } from "./framing/OutputPreview";
import { applyCorrections } from "./identity/corrections";
import { IdentityPanel } from "./identity/IdentityPanel";
import { containBox, SourceOverlay } from "./identity/SourceOverlay";
import { IntroPanel } from "./intro/IntroPanel";
import { CaptionEditor } from "./subtitle/CaptionEditor";
import { cueAt } from "./subtitle/cues";
import { SubtitlePanel } from "./subtitle/SubtitlePanel";
import type { ToolClip } from "./toolProps";
import "./tools.css";

export type EditToolId = "framing" | "identity" | "subtitle" | "audio" | "intro";
export const EDIT_TOOL_IDS: readonly EditToolId[] = ["framing", "identity", "subtitle", "audio", "intro"];
export const isEditTool = (tool: string): tool is EditToolId => (EDIT_TOOL_IDS as readonly string[]).includes(tool);

export interface EditToolsInput {
  context: EditContext;
  values: EditValues;
  change(patch: Partial<EditValues>): void;
  clip: ToolClip;
  /** The playhead: what shows something at its time follows it on its own. */
  playhead: PlayheadStore;
  playing: boolean;
  seek(t: number): void;
  play(): void;
  pause(): void;
  status(message: string): void;
  videoRef: RefObject<HTMLVideoElement>;
  videoSize: [number, number] | null;
  samples: readonly AnalysisSample[];
  framingTrack: FramingTrack | null;
  volume: number;
  muted: boolean;
  /** The stream map and the extra frames on the output preview (see OutputPreview). */
  output?: Pick<OutputPreviewProps, "overlay" | "topLayer" | "press">;
}

export function useEditTools(input: EditToolsInput) {
  const { context, values, playhead: store } = input;
  const [session, setSession] = useState(newFramingSession);
  // What the tools share at a time: the corrected analysis sample, the framing frame, the tracked
  // centre and the framing environment. Worked out inside the parts that follow the playhead.
  const at = (playhead: number) => {
    const nearest = sampleAt(input.samples, playhead) as AnalysisSample | null;
    const sample = nearest ? applyCorrections(nearest, values.automationCorrections) : null;
    const frame = framingFrameAt(input.framingTrack, playhead) as FramingFrame | null;
    const primary = primaryPanel(frame?.ops);
    const tracked: [number, number] = frame?.tracked ?? (sample ? [sample.center_x ?? 0.5, sample.center_y ?? 0.5] : [0.5, 0.5]);
    const env: FramingEnv = {
      cropZoom: values.cropZoom,
      cropPanX: values.cropPanX,
      cropPanY: values.cropPanY,
      cropKeyframes: values.cropKeyframes,
      playhead,
      videoTime: input.videoRef.current?.currentTime ?? playhead,
      tracked,
      base: primary?.base ?? tracked,
      videoSize: input.videoSize ?? [1920, 1080],
      outputAspect: context.output_size[0] / Math.max(1, context.output_size[1]),
      sourceDuration: context.source_duration,
      nowMs: Date.now(),
    };
    return { sample, frame, primary, env };
  };
  // Seeking drops a framing preview that was not committed (not while playing or recording).
  const sessionRef = useRef(session);
  sessionRef.current = session;
  useEffect(() => {
    const drop = () => {
      const s = sessionRef.current;
      if (s.manual && !s.motion) setSession({ ...s, manual: null });
    };
    if (input.playing) return;
    drop();
    return store.subscribe(drop);
  }, [store, input.playing]);
  const change = (patch: Partial<EditValues>) =>
    input.change(
      patch.cropKeyframes ? { ...patch, cropKeyframes: normaliseKeyframes(patch.cropKeyframes, context.source_duration) } : patch,
    );

  const panelAt = (tool: EditToolId, playhead: number) => {
    const common = { edit: values, onChange: change, context, playhead, seek: input.seek, status: input.status };
    switch (tool) {
      case "framing": {
        const { env, primary } = at(playhead);
        return (
          <FramingPanel
            context={context}
            env={env}
            session={session}
            setSession={setSession}
            onChange={change}
            seek={input.seek}
            primary={primary}
          />
        );
      }
      case "identity":
        return <IdentityPanel {...common} samples={input.samples} />;
      case "subtitle":
        return (
          <SubtitlePanel
            {...common}
            clip={input.clip}
            playSample={(start, seconds) => {
              input.seek(start);
              input.play();
              window.setTimeout(input.pause, seconds * 1000);
            }}
          />
        );
      case "audio":
        return (
          <AudioPanel
            {...common}
            playFrom={(t) => {
              input.seek(t);
              input.play();
            }}
          />
        );
      case "intro":
        return <IntroPanel {...common} clip={input.clip} />;
    }
  };
  const panel = (tool: EditToolId) => <AtPlayhead store={store}>{(t) => panelAt(tool, t)}</AtPlayhead>;

  const outputMonitorAt = (playhead: number) => {
    const { sample, frame, env } = at(playhead);
    const cue = cueAt(values.subtitleCues, playhead) as Cue | null;
    return (
      <div className="ew-output-stack" style={{ position: "relative" }}>
        <OutputPreview
          video={input.videoRef.current}
          context={context}
          frame={frame}
          sample={sample}
          session={session}
          env={env}
          cues={values.subtitleCues}
          mode={values.subtitleDisplayMode}
          playing={input.playing}
          dragEnabled
          {...input.output}
          onFraming={(next, patch) => {
            setSession(next);
            if (Object.keys(patch).length) change(patch);
          }}
        />
        {cue && (
          <CaptionEditor
            cue={cue}
            mode={values.subtitleDisplayMode}
            onChange={(edited) => change({ subtitleCues: values.subtitleCues.map((c) => (c.id === edited.id ? edited : c)) })}
          />
        )}
        {values.backgroundMusic && (
          <MusicPreview
            music={values.backgroundMusic}
            playhead={playhead}
            trimStart={values.start}
            trimEnd={values.end}
            videoPlaying={input.playing}
            cues={values.subtitleCues}
            volume={input.volume}
            muted={input.muted}
            video={input.videoRef}
            onDuration={(duration) => values.backgroundMusic && change({ backgroundMusic: { ...values.backgroundMusic, duration } })}
          />
        )}
      </div>
    );
  };
  const outputMonitor = <AtPlayhead store={store}>{outputMonitorAt}</AtPlayhead>;

  /** The key M, the keyframe button and the timeline's menu: a crop keyframe at the playhead. */
  const addCropKeyframe = () => {
    const step = addKeyframeHere(session, at(store.get()).env);
    setSession(step.session);
    change(step.patch);
    input.status("Keyframe crop ditambahkan");
  };

  // The analysis overlay and the crop guide sit over the shown video (contain-fitted in its box).
  const [videoBox, setVideoBox] = useState<{ left: number; top: number; width: number; height: number } | null>(null);
  useEffect(() => {
    const measure = () => {
      const video = input.videoRef.current;
      if (!video || !video.videoWidth) return setVideoBox(null);
      const fit = containBox(video.clientWidth, video.clientHeight, video.videoWidth, video.videoHeight);
      setVideoBox({ left: video.offsetLeft + fit.left, top: video.offsetTop + fit.top, width: fit.width, height: fit.height });
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [input.videoRef, input.videoSize]);
  const sourceOverlayAt = (playhead: number) => {
    const nearest = sampleAt(input.samples, playhead, 3) as AnalysisSample | null;
    const nearSample = nearest ? applyCorrections(nearest, values.automationCorrections) : null;
    if (!videoBox || !nearSample) return null;
    const { primary, env } = at(playhead);
    const [W, H] = env.videoSize;
    const panelCrop = primary
      ? (() => {
          const x = clamp(primary.src[0], 0, W);
          const y = clamp(primary.src[1], 0, H);
          return {
            x,
            y,
            width: clamp(primary.src[0] + primary.src[2], 0, W) - x,
            height: clamp(primary.src[1] + primary.src[3], 0, H) - y,
          };
        })()
      : null;
    return (
      <SourceOverlay
        sample={nearSample}
        automaticLayout={(context.analysis_layout?.layout as string | undefined) ?? null}
        crop={session.manual ? null : panelCrop}
        shown={videoBox}
        videoSize={env.videoSize}
        session={session}
        env={env}
        onFraming={(next, patch) => {
          setSession(next);
          if (Object.keys(patch).length) change(patch);
        }}
      />
    );
  };
  const sourceOverlay = <AtPlayhead store={store}>{sourceOverlayAt}</AtPlayhead>;

  /** The layout in effect at the playhead and the zoom, for the status under the output. */
  const outputStatusAt = (playhead: number) =>
    `${(at(playhead).sample?.layout_override ?? context.analysis_layout?.layout ?? "auto").replace(/_/g, " ")} · ${values.cropZoom.toFixed(2)}x`;
  const outputStatus = <AtPlayhead store={store}>{outputStatusAt}</AtPlayhead>;

  return { panel, outputMonitor, sourceOverlay, addCropKeyframe, outputStatus };
}

// The tool host of the Edit Workspace: the hooks of its tools, each given the edit and the
// transport — extra frames and the stream map, sequence editing, and the edit tools (framing,
// identity, subtitle, audio and intro).
import type { Dispatch, RefObject, SetStateAction } from "react";
import { useSequenceEditing } from "../compilation/useSequenceEditing";
import type { EditContext, EditValues } from "../edit/types";
import { useFramesTool } from "../frames/useFramesTool";
import { useEditTools } from "../tools/EditTools";
import type { PlayheadStore } from "../edit/playheadStore";
import type { ViewChoices } from "./viewChoices";
import { clipText as text, type LoadedProps } from "./workspaceProps";

interface ToolHostArgs {
  props: LoadedProps;
  context: EditContext;
  values: EditValues;
  setValues: Dispatch<SetStateAction<EditValues>>;
  view: ViewChoices;
  setView: Dispatch<SetStateAction<ViewChoices>>;
  playheadStore: PlayheadStore;
  playheadRef: { readonly current: number };
  playing: boolean;
  duration: number;
  seek(t: number): void;
  play(): void;
  pause(): void;
  setStatus(status: string | null): void;
  videoRef: RefObject<HTMLVideoElement>;
  videoSize: [number, number] | null;
}

export function useToolHost(args: ToolHostArgs) {
  const {
    props,
    context,
    values,
    setValues,
    view,
    setView,
    playheadStore,
    playheadRef,
    playing,
    duration,
    seek,
    play,
    pause,
    setStatus,
    videoRef,
    videoSize,
  } = args;
  const { data } = props;
  // Extra frames and the stream map: their panels, source and output layers, timeline tracks.
  const frames = useFramesTool({
    values,
    change: (patch) => setValues((v) => ({ ...v, ...patch })),
    tool: view.tool,
    playhead: playheadStore,
    duration,
    videoRef,
    videoSize,
    outputSize: context.output_size,
    seek,
    status: setStatus,
    selectTool: (tool) => setView((s) => ({ ...s, tool, inspectorOpen: true })),
  });

  // Sequence mode: the trim edits the active segment; the strip splits, adds, moves and removes.
  const sequenceEditing = useSequenceEditing({
    sequence: props.sequence,
    context,
    values,
    setValues,
    playheadRef,
    seek,
    status: setStatus,
  });

  // Framing, identity, subtitle, audio and intro: their panels, the output monitor, key M.
  const editTools = useEditTools({
    context,
    values,
    change: (patch) => setValues((v) => ({ ...v, ...patch })),
    clip: {
      metadataPath: text(props.clip.job_metadata_path) || text(props.clip.metadata_path),
      clipIndex: Math.max(1, Math.round(Number(props.clip.clip) || 1)),
      renderOutputDir: text(props.clip.job_output_dir) || props.renderOutputDir,
      jobLabel: text(props.clip.job_label),
      text: text(props.clip.text),
    },
    playhead: playheadStore,
    playing,
    seek,
    play: () => play(),
    pause: () => pause(),
    status: setStatus,
    videoRef,
    videoSize,
    samples: data.samples,
    framingTrack: data.framingTrack,
    volume: view.volume,
    muted: view.muted,
    output: { overlay: frames.drawStreamMap, topLayer: frames.drawFrames, press: frames.pressOutput },
  });
  return { frames, sequenceEditing, editTools };
}

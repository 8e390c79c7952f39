// The parts of an edit that the workspace's tools read and change, under the names the draft and
// the re-render use, and the parts of the editing context they need. The workspace owns the
// whole edit; a tool panel gets the value and hands back a patch of the members it changed.

export type Easing = "hold" | "linear" | "smooth";

export interface CropKeyframe {
  id: string;
  time: number;
  center_x: number;
  center_y: number;
  scale: number;
  aspect: number;
  easing: Easing;
  offset_x?: number;
  offset_y?: number;
}

export type CorrectionLayout = "single_speaker" | "two_speaker_split" | "smart_center" | "source_full";

export interface Correction {
  id: string;
  start: number;
  end: number;
  layout?: CorrectionLayout;
  active_face_id?: string | number | null;
  voice_cluster?: string;
  face_identity_action?: "merge" | "split";
  face_identity_target?: string;
}

export interface CueWord {
  text: string;
  start: number;
  end: number;
  color?: string;
  highlight?: boolean;
  size?: number;
  bold?: boolean;
  font?: string;
}

export type CaptionPosition = "top" | "center" | "bottom";
export type CaptionAnimation = "none" | "pop" | "fade" | "rise" | "zoom" | "type";

/** The style members of a cue (also what a preset or the own style carries). */
export interface CaptionStyle {
  font?: string;
  size?: number;
  color?: string;
  bold?: boolean;
  highlight?: boolean;
  position?: CaptionPosition;
  position_y?: number;
  outline?: number;
  shadow?: number;
  safe_area?: number;
  max_lines?: number;
  animation?: CaptionAnimation;
}

export interface Cue extends CaptionStyle {
  id: string;
  start: number;
  end: number;
  text: string;
  translation?: string;
  words?: CueWord[];
}

export type SubtitleMode = "source" | "translation" | "bilingual";
export type TargetLanguage = "id" | "en";

export interface BackgroundMusic {
  path: string;
  name: string;
  volume: number;
  offset: number;
  trim_start: number;
  duck: boolean;
  loop: boolean;
  fade_in: number;
  fade_out: number;
  credit?: string;
  duration?: number;
}

export interface IntroVoice {
  path: string;
  name: string;
  duration?: number;
}

export interface IntroTts {
  engine: "edge" | "windows";
  gender: "female" | "male";
  language: "id" | "en";
}

export interface Intro {
  title: string;
  text: string;
  frame_time: number;
  duration: number;
  voice: IntroVoice | null;
  layout: "framed" | "full";
  pan_x: number;
  frame_source?: string;
  tts?: false | IntroTts;
}

/** The members of the edit the tools of this folder work on. */
export interface ToolEdit {
  start: number;
  end: number;
  cropZoom: number;
  cropPanX: number;
  cropPanY: number;
  cropKeyframes: CropKeyframe[];
  automationCorrections: Correction[];
  subtitleCues: Cue[];
  subtitleDisplayMode: SubtitleMode;
  subtitleTargetLanguage: TargetLanguage;
  subtitleOverride: string;
  backgroundMusic: BackgroundMusic | null;
  intro: Intro | null;
}

export type ToolEditPatch = Partial<ToolEdit>;

export interface AnalysisFace {
  id: string | number;
  box?: number[];
  label?: string;
}

export interface AnalysisSample {
  time: number;
  faces?: AnalysisFace[];
  active_speaker_id?: string | number | null;
  voice_cluster?: string | null;
  confidence?: number;
  active_speaker_confidence?: number;
  voice_id_confidence?: number;
  focus_strength?: number;
  center_x?: number;
  center_y?: number;
  mode?: string;
  scene_cut?: boolean;
  sample_interval?: number;
  // Set when a correction applies (see identity/corrections.ts).
  layout_override?: string;
  manual_correction_id?: string;
  focus_face_id?: string | number | null;
  speaker_focused?: boolean;
}

/** One compositing operation of a framing-track frame. */
export interface FramingOp {
  k: string;
  rect: [number, number, number, number];
  out: [number, number];
  src: [number, number, number, number];
  dest: [number, number, number, number];
  bg?: boolean;
  backdrop?: { src: [number, number, number, number] };
  sigma?: number;
  base?: [number, number];
  manual?: boolean;
  mok?: boolean;
  lock?: boolean;
}

export interface FramingFrame {
  tracked?: [number, number];
  ops?: FramingOp[];
}

export interface FramingTrack {
  version: number;
  start: number;
  end: number;
  fps: number;
  frames: FramingFrame[];
}

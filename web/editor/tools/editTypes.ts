// The workspace's edit types under the names the tools use, and the framing track's compositing
// operations as the output preview reads them. The workspace owns the edit; a tool panel gets the
// value and hands back a patch of the members it changed.

import type {
  AnalysisSample as EditAnalysisSample,
  AutomationCorrection,
  CorrectionLayout,
  CropKeyframe,
  CueWord,
  EditValues,
  IntroRecord,
  IntroVoice,
  MusicRecord,
  SampleFace,
  SubtitleCue,
  SubtitleDisplayMode,
  SubtitleTargetLanguage,
} from "../edit/types";

export type { CorrectionLayout, CropKeyframe, CueWord, IntroVoice };
export type Easing = CropKeyframe["easing"];
export type Correction = AutomationCorrection;
export type Cue = SubtitleCue;
export type SubtitleMode = SubtitleDisplayMode;
export type TargetLanguage = SubtitleTargetLanguage;
export type BackgroundMusic = MusicRecord;
export type Intro = IntroRecord;
export type IntroTts = Exclude<NonNullable<IntroRecord["tts"]>, false>;
export type CaptionPosition = NonNullable<SubtitleCue["position"]>;
export type CaptionAnimation = NonNullable<SubtitleCue["animation"]>;
export type AnalysisFace = SampleFace;

/** The style members of a cue (also what a preset or the own style carries). */
export type CaptionStyle = Pick<
  SubtitleCue,
  | "font"
  | "size"
  | "color"
  | "bold"
  | "highlight"
  | "position"
  | "position_y"
  | "outline"
  | "shadow"
  | "safe_area"
  | "max_lines"
  | "animation"
>;

/** The members of the edit the tools of this folder work on. */
export type ToolEdit = Pick<
  EditValues,
  | "start"
  | "end"
  | "cropZoom"
  | "cropPanX"
  | "cropPanY"
  | "cropKeyframes"
  | "automationCorrections"
  | "subtitleCues"
  | "subtitleDisplayMode"
  | "subtitleTargetLanguage"
  | "subtitleOverride"
  | "backgroundMusic"
  | "intro"
>;
export type ToolEditPatch = Partial<EditValues>;

/** An analysis sample, with what an identity correction sets when it applies. */
export interface AnalysisSample extends EditAnalysisSample {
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

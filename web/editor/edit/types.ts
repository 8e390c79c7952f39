// The Edit Workspace's data: the editing context as the editor holds it after normalisation
// (`EditContext`), the edited values (`EditValues`, named exactly as the stored draft names them),
// the stored draft of one clip key (`TrimDraft`) and one entry of the edit history
// (`EditSnapshot`). The tools read and change `EditValues`; the workspace owns it.
import type { LayoutMap } from "../../common/layoutMap";

import type { Seconds } from "../../common/editRecords";
export type {
  AutomationCorrection,
  CorrectionLayout,
  CropKeyframe,
  CueWord,
  ExtraFrame,
  IntroRecord,
  IntroTts,
  IntroVoice,
  MusicRecord,
  Seconds,
  SubtitleCue,
} from "../../common/editRecords";
import type { AutomationCorrection, CropKeyframe, ExtraFrame, IntroRecord, MusicRecord, SubtitleCue } from "../../common/editRecords";

export type SubtitleDisplayMode = "source" | "translation" | "bilingual";
export type SubtitleTargetLanguage = "id" | "en";
export const SUBTITLE_DISPLAY_MODES: readonly SubtitleDisplayMode[] = ["source", "translation", "bilingual"];
export const SUBTITLE_TARGET_LANGUAGES: readonly SubtitleTargetLanguage[] = ["id", "en"];

/** One segment of a highlight compilation (sequence mode). */
export interface HighlightSegment {
  source_path: string;
  source_start: Seconds;
  source_end: Seconds;
  [member: string]: unknown;
}

export interface SampleFace {
  id: string | number;
  box: [number, number, number, number];
  label?: string;
}

/** One analysis sample of the source. */
export interface AnalysisSample {
  time: Seconds;
  faces?: SampleFace[];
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
  sample_interval?: Seconds;
}

export interface AnalysisWindow {
  start: Seconds;
  end: Seconds;
  samples: AnalysisSample[];
}

/** One entry of a clip's version history. */
export interface ClipVersion {
  path: string;
  start: Seconds;
  end: Seconds;
  duration: Seconds;
}

/** The editing context of a clip or a source video, normalised. */
export interface EditContext {
  output_size: [number, number];
  start: Seconds;
  end: Seconds;
  source_duration: Seconds;
  source_available: boolean;
  source_path: string;
  source_fps: number;
  peak: Seconds;
  auto_start: Seconds;
  auto_end: Seconds;
  min_duration: Seconds;
  max_duration: Seconds;
  crop_zoom: number;
  crop_pan_x: number;
  crop_pan_y: number;
  crop_keyframes: CropKeyframe[];
  automation_corrections: AutomationCorrection[];
  subtitle_cues: SubtitleCue[];
  subtitle_cues_customized: boolean;
  subtitle_source_language: string;
  subtitle_display_mode: string;
  subtitle_target_language: string;
  keyframes: Seconds[];
  keyframes_error: string | null;
  keyframes_window: [Seconds, Seconds] | null;
  subtitles_enabled: boolean;
  subtitle_override: string;
  edit_cache_id: string;
  filmstrip_path: string | null;
  filmstrip_frames: (string | null)[];
  filmstrip_error: string | null;
  /** The worker's MP4 copy of an AVI source, which the source monitor plays; null: the source plays. */
  playback_path: string | null;
  waveform_path: string | null;
  waveform_available: boolean;
  waveform_error: string | null;
  waveform_peaks: string;
  waveform_peaks_rate: number;
  analysis_samples: AnalysisSample[];
  analysis_layout: ({ layout?: string } & Record<string, unknown>) | null;
  layout_map: LayoutMap | null;
  background_music: MusicRecord | null;
  overlays: ExtraFrame[];
  intro: IntroRecord | null;
  version_history: ClipVersion[];
}

/**
 * The edited values of one editor. Member names are those of the stored draft; `start` and `end`
 * are the trim in source seconds.
 */
export interface EditValues {
  start: Seconds;
  end: Seconds;
  cropZoom: number;
  cropPanX: number;
  cropPanY: number;
  cropKeyframes: CropKeyframe[];
  automationCorrections: AutomationCorrection[];
  subtitleCues: SubtitleCue[];
  subtitleDisplayMode: SubtitleDisplayMode;
  subtitleTargetLanguage: SubtitleTargetLanguage;
  subtitleOverride: string;
  backgroundMusic: MusicRecord | null;
  intro: IntroRecord | null;
  layoutMap: LayoutMap | null;
  overlays: ExtraFrame[];
  /** Sequence mode only. */
  segments?: HighlightSegment[];
}

/**
 * The draft of one clip key as stored ("zedodavivir.trim-draft.<clip key>") and as read back:
 * a member that failed its check on reading is absent. `backgroundMusic` and `intro` may be null
 * (removed), which is not the same as absent (not edited).
 */
export interface TrimDraft {
  start: Seconds;
  end: Seconds;
  cropZoom?: number;
  cropPanX?: number;
  cropPanY?: number;
  cropKeyframes?: CropKeyframe[];
  automationCorrections?: AutomationCorrection[];
  subtitleCues?: SubtitleCue[];
  subtitleDisplayMode?: SubtitleDisplayMode;
  subtitleTargetLanguage?: SubtitleTargetLanguage;
  subtitleOverride?: string;
  backgroundMusic?: MusicRecord | null;
  intro?: IntroRecord | null;
  layoutMap?: LayoutMap;
  overlays?: ExtraFrame[];
  segments?: HighlightSegment[];
  savedAt: number;
}

/** The members of `EditValues` the edit history keeps (music, intro and extra frames are not). */
export const SNAPSHOT_FIELDS = [
  "start",
  "end",
  "cropZoom",
  "cropPanX",
  "cropPanY",
  "cropKeyframes",
  "automationCorrections",
  "subtitleCues",
  "subtitleDisplayMode",
  "subtitleTargetLanguage",
  "subtitleOverride",
  "layoutMap",
] as const;

export type EditSnapshot = Pick<EditValues, (typeof SNAPSHOT_FIELDS)[number]>;

/** The workspace's modes: a clip of a result, a highlight compilation, a party-sync candidate. */
export type EditMode = "clip" | "sequence" | "party";

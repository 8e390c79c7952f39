// The records an edit is made of, shared by the editor that makes them and the main window that
// sends them to the host (crop keyframes, identity corrections, subtitle cues, music, intro, extra
// frames), each with the check a record read back from outside the page must pass.
import { isPlainObject } from "./storage";

export type Seconds = number;

/** A crop keyframe of the framing tool. */
export interface CropKeyframe {
  id: string;
  time: Seconds;
  center_x: number;
  center_y: number;
  scale: number;
  aspect: number;
  easing: "hold" | "linear" | "smooth";
  offset_x?: number;
  offset_y?: number;
}

export type CorrectionLayout = "single_speaker" | "two_speaker_split" | "smart_center" | "source_full";

/** An identity correction over a time range. */
export interface AutomationCorrection {
  id: string;
  start: Seconds;
  end: Seconds;
  layout?: CorrectionLayout;
  active_face_id?: string | null;
  voice_cluster?: string;
  face_identity_action?: "merge" | "split";
  face_identity_target?: string;
}

export interface CueWord {
  text: string;
  start: Seconds;
  end: Seconds;
  color?: string;
  highlight?: string;
  size?: number;
  bold?: boolean;
  font?: string;
}

/** A subtitle cue with its style members. */
export interface SubtitleCue {
  id: string;
  start: Seconds;
  end: Seconds;
  text: string;
  translation?: string;
  words?: CueWord[];
  font?: string;
  size?: number;
  color?: string;
  bold?: boolean;
  highlight?: string;
  position?: "top" | "center" | "bottom";
  position_y?: number;
  outline?: number;
  shadow?: number;
  safe_area?: number;
  max_lines?: number;
  animation?: "none" | "pop" | "fade" | "rise" | "zoom" | "type";
}

/** The background music of a clip. */
export interface MusicRecord {
  path: string;
  name: string;
  volume: number;
  offset: Seconds;
  trim_start: Seconds;
  duck: boolean;
  loop: boolean;
  fade_in: Seconds;
  fade_out: Seconds;
  credit?: string;
  duration?: Seconds;
}

export interface IntroVoice {
  path: string;
  name: string;
  duration?: Seconds;
}

export type IntroTts = false | { engine: "edge" | "windows"; gender: "female" | "male"; language: "id" | "en" };

/** The narrated intro card. */
export interface IntroRecord {
  title: string;
  text: string;
  frame_time: Seconds;
  duration: Seconds;
  voice: IntroVoice | null;
  layout: "framed" | "full";
  pan_x: number;
  frame_source?: string;
  tts?: IntroTts;
}

/** An extra frame: a box of the source shown as picture-in-picture over the output. */
export interface ExtraFrame {
  id: string;
  source_box: [number, number, number, number];
  output_box: [number, number, number];
  start: Seconds;
  end: Seconds;
  border: boolean;
}

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isText = (value: unknown): value is string => typeof value === "string";

export function isCropKeyframe(value: unknown): value is CropKeyframe {
  return isPlainObject(value) && isNumber(value.time) && ["center_x", "center_y", "scale"].every((field) => isNumber(value[field]));
}

export function isAutomationCorrection(value: unknown): value is AutomationCorrection {
  return isPlainObject(value) && isText(value.id) && isNumber(value.start) && isNumber(value.end);
}

export function isSubtitleCue(value: unknown): value is SubtitleCue {
  return isPlainObject(value) && isNumber(value.start) && isNumber(value.end) && isText(value.text);
}

export function isMusicRecord(value: unknown): value is MusicRecord {
  if (!isPlainObject(value)) return false;
  return (
    isText(value.path) &&
    value.path !== "" &&
    isText(value.name) &&
    ["volume", "offset", "trim_start", "fade_in", "fade_out"].every((field) => isNumber(value[field])) &&
    typeof value.duck === "boolean" &&
    typeof value.loop === "boolean"
  );
}

export function isIntroRecord(value: unknown): value is IntroRecord {
  if (!isPlainObject(value)) return false;
  if (!isText(value.title) || !isText(value.text) || !isNumber(value.frame_time) || !isNumber(value.duration)) return false;
  const voice = value.voice;
  return voice === undefined || voice === null || (isPlainObject(voice) && isText(voice.path) && voice.path !== "" && isText(voice.name));
}

export function isExtraFrame(value: unknown): value is ExtraFrame {
  return (
    isPlainObject(value) &&
    isText(value.id) &&
    Array.isArray(value.source_box) &&
    value.source_box.length === 4 &&
    value.source_box.every(isNumber) &&
    Array.isArray(value.output_box) &&
    value.output_box.length === 3 &&
    value.output_box.every(isNumber) &&
    isNumber(value.start) &&
    isNumber(value.end)
  );
}

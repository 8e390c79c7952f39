// The intro card before a clip: its length, validity, preview key, the default intro made from
// the clip (readable title from the job label, narration from the first cues), and the texts of
// the intro tool that are computed.
import type { Cue, Intro, IntroTts } from "../editTypes";

export const INTRO_MIN = 1.5;
export const INTRO_MAX = 20;
export const INTRO_DEFAULT_DURATION = 3.5;
export const INTRO_TITLE_MAX = 120;
export const INTRO_TEXT_MAX = 400;
export const TTS_DEFAULTS: IntroTts = { engine: "edge", gender: "female", language: "id" };

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const round3 = (value: number) => Math.round(value * 1000) / 1000;

/** Seconds the card plays: the voice plus half a second when its length is known, else the set duration. */
export function introLength(intro: Intro): number {
  const voice = intro.voice?.duration;
  if (finite(voice)) return Math.min(INTRO_MAX, Math.max(INTRO_MIN, voice + 0.5));
  return intro.duration;
}

export const introInvalid = (intro: Intro) => !intro.title.trim() && !intro.text.trim();

/** What the preview image depends on (the voice and the reading settings do not change the card). */
export function introPreviewKey(intro: Intro): string {
  const key: Record<string, unknown> = {
    title: intro.title,
    text: intro.text,
    frame_time: intro.frame_time,
    layout: intro.layout,
    pan_x: intro.pan_x,
  };
  if (intro.frame_source) key.frame_source = intro.frame_source;
  return JSON.stringify(key);
}

/** Collapses white space and shortens to n characters, preferring a sentence end past half of n. */
export function shortenText(text: string, n: number): string {
  const clean = (text ?? "").replace(/\s+/g, " ").trim();
  if (clean.length <= n) return clean;
  const head = clean.slice(0, n + 1);
  const sentenceEnd = Math.max(head.lastIndexOf(". "), head.lastIndexOf("? "), head.lastIndexOf("! "));
  if (sentenceEnd >= n / 2) return clean.slice(0, sentenceEnd + 1);
  const within = clean.slice(0, n);
  const space = within.lastIndexOf(" ");
  const cut = space >= 0 ? within.slice(0, space) : clean.slice(0, n - 1);
  return cut.replace(/[,;:\-–—]+$/, "") + "…";
}

/** A job label as a title: no file extension, blanks for underscores, " - " for dash runs. */
export function readableTitle(label: string): string {
  let text = (label ?? "").replace(/\.[A-Za-z0-9]{2,4}$/, "");
  const hadBlank = /\s/.test(text);
  text = text.replace(/_/g, " ");
  text = text.replace(/\s*-{2,}\s*/g, " - ");
  if (!hadBlank) text = text.replace(/(\S)-(\S)/g, "$1 $2");
  return shortenText(text, 80);
}

function joinCues(cues: readonly Cue[], from: number, to: number): string {
  return cues
    .filter((cue) => cue.end > from && cue.start < to)
    .map((cue) => cue.text)
    .join(" ")
    .replace(/\s+/g, " ")
    .trim();
}

/** The narration made from what is said in the first 12 seconds of the trim (else the clip's text). */
export function automaticNarration(cues: readonly Cue[], trimStart: number, trimEnd: number, clipText: string): string {
  const joined = joinCues(cues, trimStart, Math.min(trimEnd, trimStart + 12));
  return shortenText(joined || clipText || "", 160);
}

/** The transcript of the whole trim for the AI prompt (else the clip's text). */
export function trimTranscript(cues: readonly Cue[], trimStart: number, trimEnd: number, clipText: string): string {
  return joinCues(cues, trimStart, trimEnd) || (clipText ?? "").replace(/\s+/g, " ").trim();
}

export interface DefaultIntroInput {
  jobLabel: string;
  cues: readonly Cue[];
  clipText: string;
  trimStart: number;
  trimEnd: number;
  playhead: number;
  sequenceSource?: string;
}

export function defaultIntro(input: DefaultIntroInput): Intro {
  const inside = input.playhead >= input.trimStart && input.playhead <= input.trimEnd;
  const intro: Intro = {
    title: readableTitle(input.jobLabel).slice(0, INTRO_TITLE_MAX),
    text: automaticNarration(input.cues, input.trimStart, input.trimEnd, input.clipText).slice(0, INTRO_TEXT_MAX),
    frame_time: Math.max(0, round3(inside ? input.playhead : input.trimStart)),
    duration: INTRO_DEFAULT_DURATION,
    voice: null,
    layout: "framed",
    pan_x: 0,
  };
  if (input.sequenceSource) intro.frame_source = input.sequenceSource;
  return intro;
}

/** Reading time of a narration: words / 2.5 seconds, one decimal. */
export function readingSeconds(text: string): string {
  const words = text.trim().split(/\s+/).filter(Boolean).length;
  return (words / 2.5).toFixed(1);
}

export function narrationCount(text: string): string {
  return `${text.length}/${INTRO_TEXT_MAX} karakter · ±${readingSeconds(text)} dtk bila dibacakan`;
}

/** The horizontal position slider's reading. */
export function panLabel(pan: number): string {
  if (Math.abs(pan) < 1e-9) return "Tengah";
  return `${pan < 0 ? "Kiri" : "Kanan"} ${Math.round(Math.abs(pan) * 100)}%`;
}

/** The reading settings in effect (absent means on with the defaults). */
export function ttsOf(intro: Intro): IntroTts | null {
  if (intro.tts === false) return null;
  return intro.tts ?? TTS_DEFAULTS;
}

/** The intro block on the timeline: ends at the trim start, at least 1.5% wide. */
export function introBlockWidth(intro: Intro, viewLength: number): number {
  return Math.max(1.5, (introLength(intro) / Math.max(0.001, viewLength)) * 100);
}

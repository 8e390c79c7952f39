// Subtitle cues as the subtitle tool edits them: the language modes a source language offers,
// splitting and merging cues, the caption fonts and style presets, and the own saved style.
import { readStored, STORAGE_KEYS, storeNow } from "../../../common/storage";
import type { CaptionStyle, Cue, CueWord, SubtitleMode, TargetLanguage } from "../editTypes";

export { CAPTION_FONTS, DEFAULT_CAPTION_FONT } from "../../../common/captionFonts";

export interface CaptionPreset {
  name: "Clean" | "Punch" | "Minimal";
  style: Required<Pick<CaptionStyle, "color" | "size" | "bold" | "outline" | "shadow" | "max_lines" | "animation">>;
}

export const CAPTION_PRESETS: readonly CaptionPreset[] = [
  { name: "Clean", style: { color: "#FFFFFF", size: 66, bold: true, outline: 5, shadow: 1, max_lines: 2, animation: "fade" } },
  { name: "Punch", style: { color: "#FDE047", size: 78, bold: true, outline: 6, shadow: 2, max_lines: 2, animation: "pop" } },
  { name: "Minimal", style: { color: "#FFFFFF", size: 54, bold: false, outline: 2, shadow: 0, max_lines: 1, animation: "none" } },
];

/**
 * The vertical centre of a caption at each place, as a fraction of the height. The bottom place
 * keeps the caption in the lower third and clear of the lowest fifth, where short-video apps draw
 * their description and buttons. The render repeats these numbers (worker/media/caption_look.hpp).
 */
export const CAPTION_PLACES = { top: 0.14, center: 0.5, bottom: 0.72 } as const;

export const STYLE_MEMBERS = [
  "font",
  "color",
  "size",
  "bold",
  "highlight",
  "position",
  "outline",
  "shadow",
  "safe_area",
  "max_lines",
  "animation",
] as const;

export interface LanguageOption {
  mode: SubtitleMode;
  target: TargetLanguage;
  label: string;
}

/** The language modes offered for a source language (lower-cased, "_" read as "-"). */
export function languageOptions(sourceLanguage: string): LanguageOption[] {
  const language = (sourceLanguage ?? "").trim().toLowerCase().replace(/_/g, "-");
  if (language === "id" || language.startsWith("id-"))
    return [
      { mode: "source", target: "en", label: "Bahasa sumber saja (Indonesia)" },
      { mode: "translation", target: "en", label: "Terjemahan saja (Inggris)" },
    ];
  if (language === "en" || language.startsWith("en-"))
    return [
      { mode: "source", target: "id", label: "Bahasa sumber saja (Inggris)" },
      { mode: "translation", target: "id", label: "Indonesia saja" },
      { mode: "bilingual", target: "id", label: "Bilingual + Indonesia" },
    ];
  return [
    { mode: "source", target: "id", label: "Bahasa sumber saja" },
    { mode: "translation", target: "id", label: "Indonesia saja" },
    { mode: "bilingual", target: "id", label: "Bilingual + Indonesia" },
    { mode: "translation", target: "en", label: "Inggris saja" },
    { mode: "bilingual", target: "en", label: "Bilingual + Inggris" },
  ];
}

/** The option matching a stored mode and target, else the first offered. */
export function selectedLanguageOption(sourceLanguage: string, mode: unknown, target: unknown): LanguageOption {
  const options = languageOptions(sourceLanguage);
  return options.find((option) => option.mode === mode && option.target === target) ?? options[0]!;
}

const round3 = (value: number) => Math.round(value * 1000) / 1000;
const wordsOf = (text: string) => text.trim().split(/\s+/).filter(Boolean);

export function canSplit(cue: Cue): boolean {
  return cue.end - cue.start >= 0.2 - 1e-9 && cue.text.trim().length >= 2;
}

/** The cue split at its middle into "<id>-a" and "<id>-b"; null when it is too short to split. */
export function splitCue(cue: Cue): [Cue, Cue] | null {
  if (!canSplit(cue)) return null;
  const at = round3((cue.start + cue.end) / 2);
  const { words, ...rest } = cue;
  if (words && words.length) {
    let index = words.findIndex((word) => word.start >= at);
    if (index <= 0) index = Math.max(1, Math.floor(words.length / 2));
    const first = words.slice(0, index);
    const second = words.slice(index);
    const join = (list: CueWord[]) => list.map((word) => word.text).join(" ");
    return [
      { ...rest, id: `${cue.id}-a`, start: cue.start, end: at, text: join(first), words: first },
      { ...rest, id: `${cue.id}-b`, start: at, end: cue.end, text: join(second), words: second },
    ];
  }
  const all = wordsOf(cue.text);
  const index = Math.max(1, Math.floor(all.length / 2));
  return [
    { ...rest, id: `${cue.id}-a`, start: cue.start, end: at, text: all.slice(0, index).join(" ") },
    { ...rest, id: `${cue.id}-b`, start: at, end: cue.end, text: all.slice(index).join(" ") },
  ];
}

/** A cue and the next one as one cue: the first one's members, both texts, translations and words. */
export function mergeCues(first: Cue, next: Cue): Cue {
  const { translation: _t, words: _w, ...rest } = first;
  const merged: Cue = { ...rest, end: next.end, text: "" };
  const words = [...(first.words ?? []), ...(next.words ?? [])];
  merged.text = words.length ? words.map((word) => word.text).join(" ") : [first.text.trim(), next.text.trim()].join(" ");
  const translations = [first.translation, next.translation].filter((text): text is string => Boolean(text && text.trim()));
  if (translations.length) merged.translation = translations.join(" ");
  if (words.length) merged.words = words;
  return merged;
}

/** Replaces the cue at `index` by its split; the list unchanged when it cannot be split. */
export function splitCueAt(cues: readonly Cue[], index: number): Cue[] | null {
  const cue = cues[index];
  const parts = cue ? splitCue(cue) : null;
  if (!parts) return null;
  return [...cues.slice(0, index), ...parts, ...cues.slice(index + 1)];
}

export function mergeCueAt(cues: readonly Cue[], index: number): Cue[] | null {
  const first = cues[index];
  const next = cues[index + 1];
  if (!first || !next) return null;
  return [...cues.slice(0, index), mergeCues(first, next), ...cues.slice(index + 2)];
}

/** Every cue merged with the style's members. */
export function applyStyle(cues: readonly Cue[], style: CaptionStyle): Cue[] {
  return cues.map((cue) => ({ ...cue, ...style }));
}

/** The style members of a cue (for the own style). */
export function styleOf(cue: Cue): CaptionStyle {
  const style: Record<string, unknown> = {};
  for (const member of STYLE_MEMBERS) if (cue[member] !== undefined) style[member] = cue[member];
  return style as CaptionStyle;
}

/** The saved own style, or null when none is saved. */
export function readOwnStyle(): CaptionStyle | null {
  const stored = readStored<Record<string, unknown>>(
    STORAGE_KEYS.captionStyle,
    {},
    (value) => !!value && typeof value === "object" && !Array.isArray(value),
  );
  const style: Record<string, unknown> = {};
  for (const member of STYLE_MEMBERS) if (stored[member] !== undefined) style[member] = stored[member];
  return Object.keys(style).length ? (style as CaptionStyle) : null;
}

export function saveOwnStyle(style: CaptionStyle): void {
  storeNow(STORAGE_KEYS.captionStyle, style);
}

/** The lines of a cue for a language mode. */
export function cueLines(cue: Cue, mode: SubtitleMode): string[] {
  const translation = cue.translation?.trim() ? cue.translation : "";
  if (mode === "translation") return [translation || cue.text].filter((line) => line.trim() !== "");
  if (mode === "bilingual") return [cue.text, translation].filter((line) => line.trim() !== "");
  return [cue.text].filter((line) => line.trim() !== "");
}

/** The cue under a time (start ≤ t < end), or null. */
export function cueAt(cues: readonly Cue[], t: number): Cue | null {
  return cues.find((cue) => cue.start <= t && t < cue.end) ?? null;
}

/** Where the sample of an animation plays from, and for how long. */
export function animationSample(
  cues: readonly Cue[],
  playhead: number,
  selectedId: string | null,
  trimStart: number,
): { start: number; length: number } | null {
  const cue =
    cueAt(cues, playhead) ?? cues.find((entry) => entry.id === selectedId) ?? cues.find((entry) => entry.start >= trimStart) ?? cues[0];
  if (!cue) return null;
  return { start: cue.start, length: Math.max(0.9, Math.min(2.5, cue.end - cue.start)) };
}

/** The vertical place of an editable caption on the output monitor, as a fraction of the height. */
export function captionPlace(cue: Cue): number {
  if (typeof cue.position_y === "number" && Number.isFinite(cue.position_y)) return cue.position_y;
  return cue.position === "top" ? CAPTION_PLACES.top : cue.position === "center" ? CAPTION_PLACES.center : CAPTION_PLACES.bottom;
}

// Whether an edit differs from what it was opened with: the comparisons of the dirty state, also
// used to decide which re-render arguments are sent (only what differs).
import type { EditContext, EditValues, IntroRecord, MusicRecord } from "./types";

/** Trim edges differ by more than this. */
export const TIME_TOLERANCE = 0.01;
/** Zoom and pans differ by more than this. */
export const FRAMING_TOLERANCE = 0.001;

const json = (value: unknown) => JSON.stringify(value ?? null);

function withoutDuration<T extends object>(value: T | null): unknown {
  if (!value) return null;
  const { duration: _ignored, ...rest } = value as T & { duration?: unknown };
  return rest;
}

function musicKey(music: MusicRecord | null): string {
  return json(withoutDuration(music));
}

function introKey(intro: IntroRecord | null): string {
  if (!intro) return json(null);
  return json({ ...intro, voice: withoutDuration(intro.voice) });
}

/** Each compared part of a clip-mode edit: true where the edit differs from the context. */
export function clipDifferences(context: EditContext, values: EditValues) {
  const pan =
    Math.abs(values.cropPanX - context.crop_pan_x) > FRAMING_TOLERANCE ||
    Math.abs(values.cropPanY - context.crop_pan_y) > FRAMING_TOLERANCE;
  return {
    trim: Math.abs(values.start - context.start) > TIME_TOLERANCE || Math.abs(values.end - context.end) > TIME_TOLERANCE,
    framing: Math.abs(values.cropZoom - context.crop_zoom) > FRAMING_TOLERANCE || pan,
    pan,
    subtitleOverride: values.subtitleOverride !== context.subtitle_override,
    cropKeyframes: json(values.cropKeyframes) !== json(context.crop_keyframes),
    corrections: json(values.automationCorrections) !== json(context.automation_corrections),
    cues: json(values.subtitleCues) !== json(context.subtitle_cues),
    layoutMap: json(values.layoutMap) !== json(context.layout_map),
    language:
      values.subtitleDisplayMode !== (context.subtitle_display_mode || "source") ||
      values.subtitleTargetLanguage !== (context.subtitle_target_language || "id"),
    music: musicKey(values.backgroundMusic) !== musicKey(context.background_music),
    intro: introKey(values.intro) !== introKey(context.intro),
    overlays: json(values.overlays) !== json(context.overlays),
  };
}

/** Whether a clip-mode edit has changes that were not rendered. */
export function isClipDirty(context: EditContext, values: EditValues): boolean {
  return Object.values(clipDifferences(context, values)).some(Boolean);
}

export const DIRTY_TEXT = "Ada perubahan belum dirender";
export const CLEAN_TEXT = "Tidak ada perubahan";

// Drafts: the edit of one clip key kept in local storage, written 400 ms after the last change
// and read back member by member (a damaged member is dropped alone, the rest stays); and the
// values an editor starts from, the draft laid over the context.
import { isPlainObject, readText, storeText, trimDraftKey } from "../../common/storage";
import { isValidLayoutMap } from "../../common/layoutMap";
import { isExtraFrame, isIntroRecord, isMusicRecord } from "../../common/editRecords";
import { normaliseKeyframes } from "../tools/framing/framingMath";
import { normaliseCorrections } from "../tools/identity/corrections";
import { finite, normalizeIntro } from "./context";
import { pickLanguageMode } from "./languageModes";
import {
  SUBTITLE_DISPLAY_MODES,
  SUBTITLE_TARGET_LANGUAGES,
  type EditContext,
  type EditValues,
  type IntroRecord,
  type TrimDraft,
} from "./types";

export const DRAFT_DELAY_MS = 400;

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isText = (value: unknown): value is string => typeof value === "string";

function isSegment(value: unknown): boolean {
  return (
    isPlainObject(value) &&
    isText(value.source_path) &&
    value.source_path !== "" &&
    isNumber(value.source_start) &&
    isNumber(value.source_end) &&
    value.source_end - value.source_start >= 0.5
  );
}

/** Each optional member with the check it must pass to be kept. */
const MEMBER_CHECKS: Record<Exclude<keyof TrimDraft, "start" | "end" | "savedAt">, (value: unknown) => boolean> = {
  cropZoom: isNumber,
  cropPanX: isNumber,
  cropPanY: isNumber,
  cropKeyframes: Array.isArray,
  automationCorrections: Array.isArray,
  subtitleCues: Array.isArray,
  subtitleDisplayMode: (value) => SUBTITLE_DISPLAY_MODES.includes(value as never),
  subtitleTargetLanguage: (value) => SUBTITLE_TARGET_LANGUAGES.includes(value as never),
  subtitleOverride: isText,
  backgroundMusic: (value) => value === null || isMusicRecord(value),
  intro: (value) => value === null || isIntroRecord(value),
  layoutMap: isValidLayoutMap,
  overlays: (value) => Array.isArray(value) && value.every(isExtraFrame),
  segments: (value) => Array.isArray(value) && value.length > 0 && value.every(isSegment),
};

/** A stored draft's text read back, or null when it is not a draft. */
export function parseDraft(text: string | null, now = Date.now()): TrimDraft | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isPlainObject(value) || !isNumber(value.start) || !isNumber(value.end)) return null;
  const draft: TrimDraft = {
    start: value.start,
    end: value.end,
    savedAt: isNumber(value.savedAt) && value.savedAt !== 0 ? value.savedAt : now,
  };
  for (const [member, check] of Object.entries(MEMBER_CHECKS)) {
    if (member in value && check(value[member])) (draft as unknown as Record<string, unknown>)[member] = value[member];
  }
  return draft;
}

export function readDraft(clipKey: string): TrimDraft | null {
  return parseDraft(readText(trimDraftKey(clipKey)));
}

/** Stores the draft with `savedAt` = now; a refused write is ignored. */
export function writeDraft(clipKey: string, values: EditValues, now = Date.now()): void {
  const draft: Record<string, unknown> = { ...values, savedAt: now };
  if (values.segments === undefined) delete draft.segments;
  storeText(trimDraftKey(clipKey), JSON.stringify(draft));
}

const clampTime = (t: number, duration: number) => Math.min(Math.max(0, t), duration);

/** The values a clip-mode editor starts from: the draft's members over the context's. */
export function initialClipValues(context: EditContext, draft: TrimDraft | null): EditValues {
  const d: Partial<TrimDraft> = draft ?? {};
  const language = pickLanguageMode(
    context.subtitle_source_language,
    d.subtitleDisplayMode !== undefined || d.subtitleTargetLanguage !== undefined
      ? {
          mode: d.subtitleDisplayMode ?? context.subtitle_display_mode,
          target: d.subtitleTargetLanguage ?? context.subtitle_target_language,
        }
      : undefined,
    { mode: context.subtitle_display_mode, target: context.subtitle_target_language },
  );
  let intro: IntroRecord | null;
  if (isPlainObject(d.intro)) {
    const pan = finite(d.intro.pan_x);
    intro = { ...d.intro, layout: d.intro.layout === "full" ? "full" : "framed", pan_x: pan ?? 0 };
  } else if (d.intro === null) {
    intro = null;
  } else {
    intro = normalizeIntro(context.intro);
  }
  return {
    start: clampTime(d.start ?? context.start, context.source_duration),
    end: clampTime(d.end ?? context.end, context.source_duration),
    cropZoom: d.cropZoom ?? context.crop_zoom,
    cropPanX: d.cropPanX ?? context.crop_pan_x,
    cropPanY: d.cropPanY ?? context.crop_pan_y,
    // A draft's lists are only known to be arrays: they go through the tools' own normalisation.
    cropKeyframes: normaliseKeyframes(d.cropKeyframes ?? context.crop_keyframes, context.source_duration),
    automationCorrections: normaliseCorrections(d.automationCorrections ?? context.automation_corrections, context.source_duration),
    subtitleCues: d.subtitleCues ?? context.subtitle_cues ?? [],
    subtitleDisplayMode: language.mode,
    subtitleTargetLanguage: language.target,
    subtitleOverride: d.subtitleOverride ?? context.subtitle_override,
    backgroundMusic: "backgroundMusic" in d ? (d.backgroundMusic ?? null) : context.background_music,
    intro,
    layoutMap: d.layoutMap ?? context.layout_map ?? null,
    overlays: d.overlays ?? context.overlays ?? [],
  };
}

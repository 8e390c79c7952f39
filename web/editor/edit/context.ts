// The editing context as the editor holds it: the host's answer normalised field by field (a
// missing or mistyped field takes its default), the timeline assets merged in later, the
// analysis samples in use, and the lookups of a sample and a framing frame at a time.
import { isPlainObject } from "../../common/storage";
import { isValidLayoutMap } from "../../common/layoutMap";
import { normaliseKeyframes } from "../tools/framing/framingMath";
import { normaliseCorrections } from "../tools/identity/corrections";
import type { AnalysisSample, AnalysisWindow, EditContext, IntroRecord, MusicRecord } from "./types";

type Answer = Record<string, unknown>;

/** A value that converts to a finite number, else null. */
export function finite(value: unknown): number | null {
  if (value === null || value === undefined || value === "" || typeof value === "boolean") return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}

const or = (value: unknown, fallback: number) => finite(value) ?? fallback;
const text = (value: unknown, fallback = "") => (typeof value === "string" ? value : fallback);
const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);
const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

function outputSize(value: unknown): [number, number] {
  if (!Array.isArray(value) || value.length < 2) return [1080, 1920];
  const width = Math.round(finite(value[0]) || 1080);
  const height = Math.round(finite(value[1]) || 1920);
  return [Math.max(2, width), Math.max(2, height)];
}

function pair(value: unknown): [number, number] | null {
  if (!Array.isArray(value) || value.length !== 2) return null;
  const from = finite(value[0]);
  const to = finite(value[1]);
  return from === null || to === null ? null : [from, to];
}

function music(value: unknown): MusicRecord | null {
  return isPlainObject(value) && typeof value.path === "string" ? (value as unknown as MusicRecord) : null;
}

/** The context's intro: kept only with text `title` and `text`; voice, layout and pan made sound. */
export function normalizeIntro(value: unknown): IntroRecord | null {
  if (!isPlainObject(value) || typeof value.title !== "string" || typeof value.text !== "string") return null;
  const voice = isPlainObject(value.voice) && typeof value.voice.path === "string" ? value.voice : null;
  const pan = finite(value.pan_x);
  return {
    ...(value as unknown as IntroRecord),
    voice: voice as IntroRecord["voice"],
    layout: value.layout === "full" ? "full" : "framed",
    pan_x: typeof value.pan_x === "number" && pan !== null ? pan : 0,
  };
}

/** The host's answer of an editing context, normalised. */
export function normalizeContext(raw: unknown): EditContext {
  const a: Answer = isPlainObject(raw) ? raw : {};
  const start = Math.max(0, or(a.start, 0));
  const end = Math.max(start, or(a.end, start));
  const sourceDuration = Math.max(end, or(a.source_duration, end));
  return {
    output_size: outputSize(a.output_size),
    start,
    end,
    source_duration: sourceDuration,
    source_available: a.source_available === true,
    source_path: text(a.source_path),
    source_fps: Math.max(1, or(a.source_fps, 30)),
    peak: or(a.peak, start),
    auto_start: or(a.auto_start, start),
    auto_end: or(a.auto_end, end),
    min_duration: Math.max(0.1, or(a.min_duration, 5)),
    max_duration: Math.max(0.1, or(a.max_duration, 480)),
    crop_zoom: Math.max(0.1, or(a.crop_zoom, 1)),
    crop_pan_x: or(a.crop_pan_x, 0),
    crop_pan_y: or(a.crop_pan_y, 0),
    // Stored lists are made sound here, so that no tool ever sees a malformed entry.
    crop_keyframes: normaliseKeyframes(a.crop_keyframes, sourceDuration),
    automation_corrections: normaliseCorrections(a.automation_corrections, sourceDuration),
    subtitle_cues: list(a.subtitle_cues),
    subtitle_cues_customized: a.subtitle_cues_customized === true,
    subtitle_source_language: text(a.subtitle_source_language),
    subtitle_display_mode: text(a.subtitle_display_mode, "source"),
    subtitle_target_language: text(a.subtitle_target_language, "id"),
    keyframes: list<unknown>(a.keyframes)
      .map((k) => finite(k))
      .filter((k): k is number => k !== null),
    keyframes_error: textOrNull(a.keyframes_error),
    keyframes_window: pair(a.keyframes_window),
    subtitles_enabled: a.subtitles_enabled === true,
    subtitle_override: text(a.subtitle_override),
    edit_cache_id: text(a.edit_cache_id),
    filmstrip_path: textOrNull(a.filmstrip_path),
    filmstrip_frames: list<unknown>(a.filmstrip_frames).map((f) => textOrNull(f)),
    filmstrip_error: textOrNull(a.filmstrip_error),
    playback_path: textOrNull(a.playback_path),
    waveform_path: textOrNull(a.waveform_path),
    waveform_available: a.waveform_available === true,
    waveform_error: textOrNull(a.waveform_error),
    waveform_peaks: text(a.waveform_peaks),
    waveform_peaks_rate: or(a.waveform_peaks_rate, 0),
    analysis_samples: list<unknown>(a.analysis_samples).filter((s): s is AnalysisSample => isPlainObject(s) && finite(s.time) !== null),
    analysis_layout: isPlainObject(a.analysis_layout) ? a.analysis_layout : null,
    layout_map: isValidLayoutMap(a.layout_map) ? a.layout_map : null,
    background_music: music(a.background_music),
    overlays: list(a.overlays),
    intro: normalizeIntro(a.intro),
    version_history: list<unknown>(a.version_history).filter(
      (v): v is EditContext["version_history"][number] => isPlainObject(v) && typeof v.path === "string",
    ),
  };
}

const PRESENT_ASSET_FIELDS = [
  "keyframes_error",
  "filmstrip_path",
  "filmstrip_error",
  "playback_path",
  "waveform_path",
  "waveform_available",
  "waveform_error",
  "waveform_peaks",
  "waveform_peaks_rate",
] as const;

/** The context with an asset answer merged in: lists only when lists, the rest only when present. */
export function mergeAssets(context: EditContext, raw: unknown): EditContext {
  if (!isPlainObject(raw)) return context;
  const fresh = normalizeContext({ ...raw, start: context.start, end: context.end });
  const next: EditContext = { ...context };
  if (Array.isArray(raw.keyframes)) next.keyframes = fresh.keyframes;
  if (Array.isArray(raw.keyframes_window)) next.keyframes_window = fresh.keyframes_window;
  if (Array.isArray(raw.filmstrip_frames)) next.filmstrip_frames = fresh.filmstrip_frames;
  for (const field of PRESENT_ASSET_FIELDS) {
    if (field in raw) (next as unknown as Record<string, unknown>)[field] = fresh[field];
  }
  return next;
}

/**
 * The worker's progress file of the timeline assets, as asset fields to merge like an asset
 * answer: the filmstrip's tiles (`frames`), and once the worker has them the key frames with their
 * window, the playback copy of the source and the sound's peaks so far (zero where the sound is
 * not decoded yet). Null when the
 * answer has no tile list (not a progress file).
 */
export function assetProgressFields(raw: unknown): Answer | null {
  if (!isPlainObject(raw) || !Array.isArray(raw.frames)) return null;
  const fields: Answer = { filmstrip_frames: raw.frames };
  if (Array.isArray(raw.keyframes)) {
    fields.keyframes = raw.keyframes;
    if (Array.isArray(raw.keyframes_window)) fields.keyframes_window = raw.keyframes_window;
  }
  if (typeof raw.playback_path === "string") fields.playback_path = raw.playback_path;
  if (typeof raw.waveform_peaks === "string" && finite(raw.waveform_peaks_rate) !== null) {
    fields.waveform_peaks = raw.waveform_peaks;
    fields.waveform_peaks_rate = raw.waveform_peaks_rate;
  }
  return fields;
}

/** The context after a failed asset request: the editor stays usable, each asset says why. */
export function failedAssets(context: EditContext, error: string): EditContext {
  const message = `Aset timeline gagal dimuat: ${error}`;
  return { ...context, keyframes_error: message, filmstrip_error: message, waveform_error: message };
}

/** The context's samples with a window's samples added where no sample of the same time exists. */
export function mergeSamples(samples: readonly AnalysisSample[], window: AnalysisWindow | null): AnalysisSample[] {
  if (!window || window.samples.length === 0) return [...samples];
  const key = (t: number) => Math.round(t * 1000);
  const known = new Set(samples.map((s) => key(Number(s.time))));
  const merged = [...samples];
  for (const sample of window.samples) {
    if (isPlainObject(sample) && finite(sample.time) !== null && !known.has(key(Number(sample.time)))) merged.push(sample);
  }
  return merged.sort((a, b) => Number(a.time) - Number(b.time));
}

/** The nearest sample to a time (the earlier in list order on a tie), within `maxDistance`. */
export function sampleAt(samples: readonly AnalysisSample[], t: number, maxDistance = Infinity): AnalysisSample | null {
  let best: AnalysisSample | null = null;
  let bestDistance = Infinity;
  for (const sample of samples) {
    const distance = Math.abs(Number(sample.time) - t);
    if (distance < bestDistance) {
      best = sample;
      bestDistance = distance;
    }
  }
  return best && bestDistance <= maxDistance ? best : null;
}

/** The framing preview track as the host answers it. */
export interface FramingTrack {
  version: 1;
  start: number;
  end: number;
  fps: number;
  frames: { tracked?: [number, number]; ops?: unknown[] }[];
}

/** A framing answer the editor keeps (version 1 with a frame list), else null. */
export function acceptFramingTrack(raw: unknown): FramingTrack | null {
  if (!isPlainObject(raw) || raw.version !== 1 || !Array.isArray(raw.frames)) return null;
  return raw as unknown as FramingTrack;
}

/** The framing frame at a time, when the track covers it (with 0.05 s to spare at both ends). */
export function framingFrameAt(track: FramingTrack | null, t: number): FramingTrack["frames"][number] | null {
  if (!track || track.frames.length === 0) return null;
  const start = Number(track.start);
  const end = Number(track.end);
  if (!(t >= start - 0.05 && t <= end + 0.05)) return null;
  const fps = Number(track.fps) > 0 ? Number(track.fps) : 30;
  const index = Math.min(track.frames.length - 1, Math.max(0, Math.round((t - start) * fps)));
  return track.frames[index] ?? null;
}

/** Whether the playhead is at least 10 s inside a range whose samples are already known. */
export function insideKnownSamples(t: number, samples: readonly AnalysisSample[], window: AnalysisWindow | null): boolean {
  const times = samples.map((s) => Number(s.time)).filter(Number.isFinite);
  const ranges: [number, number][] = [];
  if (times.length > 0) ranges.push([Math.min(...times), Math.max(...times)]);
  if (window) ranges.push([window.start, window.end]);
  return ranges.some(([from, to]) => t >= from + 10 && t <= to - 10);
}

/** The window of samples requested around the playhead. */
export function analysisWindowAround(t: number): { start: number; end: number } {
  return { start: Math.max(0, t - 60), end: t + 60 };
}

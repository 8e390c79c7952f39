// The processing options of a clip job: field names, defaults, normalisation, the stored form
// kept in local storage, the one field setter every control uses, and the settings migrations.
// The host and the worker receive this object unchanged.
import { STORAGE_KEYS, isPlainObject, readStored, readText, storeText } from "./storage";
import { clamp } from "./numbers";
import { shippedCaptionFont } from "./captionFonts";

export type SampleInterval = "adaptive" | 0.1 | 0.25 | 0.5 | 1 | 2 | 4 | 6 | 8;
export type OutputRatio = "tiktok" | "portrait" | "square" | "landscape";
export type OutputPreset = OutputRatio | "reels" | "shorts";
export type RenderQualityChoice = "auto" | "4k" | "2k" | "1080p" | "720p";
export type VideoEncoder = "auto" | "nvenc" | "qsv" | "amf" | "cpu";

export interface JobOptionFields {
  detect_faces: boolean;
  smart_framing: boolean;
  visual_sample_interval: SampleInterval;
  smart_layout_enabled: boolean;
  smart_layout_layout: string;
  smart_layout_category: string;
  active_speaker_tracking: boolean;
  face_identity_mode: "auto" | "full" | "lite" | "off";
  voice_identity_mode: "auto" | "on" | "off";
  smart_timing_enabled: boolean;
  timing_mode: "smart" | "custom";
  include_reactions: boolean;
  avoid_duplicate_moments: boolean;
  clip_count: number;
  clip_duration: number;
  custom_min_duration: number;
  custom_max_duration: number;
  output_preset: OutputPreset;
  output_variants: OutputRatio[];
  render_quality: RenderQualityChoice;
  youtube_browser_cookies: boolean;
  yt_dlp_auto_update: boolean;
  highlight_reel_enabled: boolean;
  highlight_aspect: "16:9" | "9:16";
  highlight_shorts: boolean;
  highlight_total_min_seconds: number;
  highlight_total_max_seconds: number;
  highlight_clip_min_seconds: number;
  highlight_clip_max_seconds: number;
  framing_mode: string;
  crop_zoom: number;
  crop_pan_x: number;
  crop_pan_y: number;
  subtitle_mode: string;
  subtitle_position: string;
  subtitle_font: string;
  subtitle_color: string;
  subtitle_highlight_color: string;
  subtitle_highlight: boolean;
  subtitle_vocabulary: string;
  subtitle_translate_indonesian: boolean;
  subtitle_display_mode: "source" | "translation" | "bilingual";
  subtitle_target_language: "id" | "en";
  audio_enhance: boolean;
  narration_enabled: boolean;
  narration_engine: "edge" | "provider" | "windows";
  narration_voice: "female" | "male";
  brand_name: string;
  brand_logo: string;
  brand_source_credit: boolean;
  compute_backend: "auto" | "cuda" | "cpu";
  vision_backend: "auto" | "cuda" | "opencl" | "cpu";
  video_encoder: VideoEncoder;
  whisper_model: string;
  topic_model: "minilm" | "indo-e5";
  gpu_preset: string;
  gpu_index: number;
}

/** The user's settings and every queue item's options: no resume key, no older review field. */
export type StoredJobOptions = JobOptionFields & {
  /** Fields the table does not know travel along unchanged. */
  [extra: string]: unknown;
};

/** The options of one job, with the per-job resume key. */
export type JobOptions = StoredJobOptions & { resume_key: string };

export const DEFAULT_JOB_OPTIONS: Readonly<JobOptions> = Object.freeze({
  detect_faces: true,
  smart_framing: true,
  visual_sample_interval: "adaptive",
  smart_layout_enabled: true,
  smart_layout_layout: "auto",
  smart_layout_category: "",
  active_speaker_tracking: true,
  face_identity_mode: "auto",
  voice_identity_mode: "auto",
  smart_timing_enabled: true,
  timing_mode: "smart",
  include_reactions: true,
  avoid_duplicate_moments: true,
  clip_count: 5,
  clip_duration: 60,
  custom_min_duration: 60,
  custom_max_duration: 150,
  output_preset: "tiktok",
  output_variants: ["tiktok"],
  render_quality: "auto",
  youtube_browser_cookies: true,
  yt_dlp_auto_update: true,
  highlight_reel_enabled: false,
  highlight_aspect: "16:9",
  highlight_shorts: false,
  highlight_total_min_seconds: 30,
  highlight_total_max_seconds: 600,
  highlight_clip_min_seconds: 0.5,
  highlight_clip_max_seconds: 20,
  framing_mode: "auto",
  crop_zoom: 1,
  crop_pan_x: 0,
  crop_pan_y: 0,
  subtitle_mode: "auto",
  subtitle_position: "smart",
  subtitle_font: "Montserrat",
  subtitle_color: "#FFFFFF",
  subtitle_highlight_color: "#D9FF57",
  subtitle_highlight: true,
  subtitle_vocabulary: "",
  subtitle_translate_indonesian: false,
  subtitle_display_mode: "source",
  subtitle_target_language: "id",
  audio_enhance: true,
  narration_enabled: false,
  narration_engine: "edge",
  narration_voice: "female",
  brand_name: "",
  brand_logo: "",
  brand_source_credit: true,
  compute_backend: "auto",
  vision_backend: "auto",
  video_encoder: "auto",
  whisper_model: "auto",
  topic_model: "minilm",
  gpu_preset: "balanced",
  gpu_index: 0,
  resume_key: "",
  // Every field of JobOptionFields and no other; the list is checked against the contract's
  // (src/contract/job_options.cpp) by test/common/jobOptionsContract.test.ts.
} satisfies JobOptionFields & { resume_key: string });

export const OUTPUT_PRESETS: readonly OutputPreset[] = ["tiktok", "reels", "shorts", "portrait", "square", "landscape"];
export const OUTPUT_RATIOS: readonly OutputRatio[] = ["tiktok", "portrait", "square", "landscape"];
export const RENDER_QUALITY_CHOICES: readonly RenderQualityChoice[] = ["auto", "4k", "2k", "1080p", "720p"];
export const SAMPLE_INTERVALS: readonly SampleInterval[] = ["adaptive", 0.1, 0.25, 0.5, 1, 2, 4, 6, 8];
export const SMART_LAYOUTS: readonly string[] = [
  "auto",
  "gameplay_only",
  "cam_bottom",
  "cam_top",
  "single_speaker",
  "two_speaker_split",
  "smart_center",
  "concert",
  "stream_map",
];
const OLDER_LAYOUTS: Readonly<Record<string, string>> = { multi_cam_grid: "single_speaker", slide_speaker: "single_speaker" };
export const VIDEO_ENCODERS: readonly VideoEncoder[] = ["auto", "nvenc", "qsv", "amf", "cpu"];
const HIGHLIGHT_ASPECTS: readonly JobOptions["highlight_aspect"][] = ["16:9", "9:16"];

function oneOf<T>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

// A number, or a text holding one ("7" is 7); anything else (null, "", "abc", true) is not.
function toNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return Number(value);
  return Number.NaN;
}

function numberOr(value: unknown, fallback: number, low: number, high: number, round: boolean): number {
  let number = toNumber(value);
  if (round) number = Math.round(number);
  return Number.isFinite(number) ? clamp(number, low, high) : fallback;
}

function ordered(low: number, high: number): [number, number] {
  return low <= high ? [low, high] : [high, low];
}

function outputRatios(given: Record<string, unknown>, preset: OutputPreset): OutputRatio[] {
  const source: unknown[] = Array.isArray(given.output_variants) ? given.output_variants : [preset];
  const ratios: OutputRatio[] = [];
  for (const entry of source) {
    if (OUTPUT_RATIOS.includes(entry as OutputRatio) && !ratios.includes(entry as OutputRatio)) ratios.push(entry as OutputRatio);
  }
  if (ratios.length > 0) return ratios;
  return [preset === "reels" || preset === "shorts" ? "tiktok" : (preset as OutputRatio)];
}

/**
 * The options of one queue item, whose ratio is its `output_preset`: that ratio leads its ratio
 * list, so normalising (which takes the first ratio as the preset) keeps it. Without this a 1:1
 * item of a 9:16 + 1:1 submission rendered, and showed after a reload, as 9:16.
 */
export function withItemRatioFirst<T extends Record<string, unknown>>(options: T): T {
  const preset = options.output_preset;
  const list = options.output_variants;
  if (!OUTPUT_RATIOS.includes(preset as OutputRatio) || !Array.isArray(list) || list[0] === preset) return options;
  return { ...options, output_variants: [preset, ...list.filter((ratio) => ratio !== preset)] };
}

/**
 * A complete, valid options object from any value: the given fields laid over the defaults
 * (unknown fields kept), then each known field brought within its allowed values.
 */
export function normalizeJobOptions(value: unknown): JobOptions {
  const given: Record<string, unknown> = isPlainObject(value) ? value : {};
  const o: JobOptions = { ...DEFAULT_JOB_OPTIONS, ...given } as JobOptions;

  const preset = oneOf(o.output_preset, OUTPUT_PRESETS, "tiktok");
  o.output_variants = outputRatios(given, preset);
  o.output_preset = o.output_variants[0];

  o.render_quality = oneOf(o.render_quality, RENDER_QUALITY_CHOICES, "auto");
  const layout = typeof o.smart_layout_layout === "string" ? o.smart_layout_layout : "";
  o.smart_layout_layout = OLDER_LAYOUTS[layout] ?? oneOf(layout, SMART_LAYOUTS, "auto");
  o.topic_model = oneOf(o.topic_model, ["minilm", "indo-e5"] as const, "minilm");

  o.compute_backend = oneOf(o.compute_backend, ["auto", "cuda", "cpu"] as const, "auto");
  o.vision_backend = oneOf(o.vision_backend, ["auto", "cuda", "opencl", "cpu"] as const, "auto");
  o.video_encoder = oneOf(o.video_encoder, VIDEO_ENCODERS, "auto");
  if (o.video_encoder === "nvenc") {
    o.compute_backend = "cuda";
    o.vision_backend = "cuda";
  }

  o.visual_sample_interval = oneOf(o.visual_sample_interval, SAMPLE_INTERVALS, "adaptive");
  o.face_identity_mode = oneOf(o.face_identity_mode, ["auto", "full", "lite", "off"] as const, "auto");
  o.voice_identity_mode = oneOf(o.voice_identity_mode, ["auto", "on", "off"] as const, "auto");
  o.youtube_browser_cookies = o.youtube_browser_cookies !== false;
  o.yt_dlp_auto_update = o.yt_dlp_auto_update !== false;

  o.highlight_reel_enabled = o.highlight_reel_enabled === true;
  o.highlight_aspect = oneOf(o.highlight_aspect, HIGHLIGHT_ASPECTS, DEFAULT_JOB_OPTIONS.highlight_aspect);
  o.highlight_shorts = o.highlight_shorts === true;
  [o.highlight_total_min_seconds, o.highlight_total_max_seconds] = ordered(
    numberOr(o.highlight_total_min_seconds, 30, 10, 3600, false),
    numberOr(o.highlight_total_max_seconds, 600, 10, 3600, false),
  );
  [o.highlight_clip_min_seconds, o.highlight_clip_max_seconds] = ordered(
    numberOr(o.highlight_clip_min_seconds, 0.5, 0.2, 60, false),
    numberOr(o.highlight_clip_max_seconds, 20, 0.2, 60, false),
  );

  o.subtitle_translate_indonesian = o.subtitle_translate_indonesian === true;
  o.narration_enabled = o.narration_enabled === true;
  o.narration_engine = oneOf(o.narration_engine, ["edge", "provider", "windows"] as const, "edge");
  o.narration_voice = oneOf(o.narration_voice, ["female", "male"] as const, "female");
  o.subtitle_display_mode = oneOf(
    o.subtitle_display_mode,
    ["source", "translation", "bilingual"] as const,
    o.subtitle_translate_indonesian ? "bilingual" : "source",
  );
  o.subtitle_font = shippedCaptionFont(o.subtitle_font);
  o.subtitle_target_language = oneOf(o.subtitle_target_language, ["id", "en"] as const, "id");

  o.brand_name = Array.from(String(o.brand_name ?? "").trim())
    .slice(0, 25)
    .join("");
  o.brand_logo = String(o.brand_logo ?? "").trim();
  o.brand_source_credit = o.brand_source_credit !== false;

  o.clip_count = numberOr(o.clip_count, 5, 1, 20, true);
  o.timing_mode = o.timing_mode === "custom" ? "custom" : "smart";
  o.clip_duration = 60;
  if (o.timing_mode === "custom") {
    [o.custom_min_duration, o.custom_max_duration] = ordered(
      numberOr(o.custom_min_duration, 60, 5, 14400, true),
      numberOr(o.custom_max_duration, 150, 5, 14400, true),
    );
  } else {
    o.custom_min_duration = 60;
    o.custom_max_duration = 150;
  }
  return o;
}

/** The stored form: normalised, without the per-job resume key and the older review field. */
export function storedSettings(value: unknown): StoredJobOptions {
  const options: Record<string, unknown> = normalizeJobOptions(value);
  delete options.review_before_render;
  delete options.resume_key;
  return options as StoredJobOptions;
}

/** The defaults without the resume key ("Reset Default"). */
export function defaultSettings(): StoredJobOptions {
  const { resume_key: _unused, ...rest } = DEFAULT_JOB_OPTIONS;
  return { ...rest, output_variants: [...DEFAULT_JOB_OPTIONS.output_variants] } as StoredJobOptions;
}

/**
 * Sets one field. Choosing the NVIDIA encoder means every video stage runs on the NVIDIA GPU, so
 * both backends become "cuda" in the same change.
 */
export function withSettingsField<T extends Record<string, unknown>>(options: T, field: string, value: unknown): T {
  const next: Record<string, unknown> = { ...options, [field]: value };
  if (field === "video_encoder" && value === "nvenc") {
    next.compute_backend = "cuda";
    next.vision_backend = "cuda";
  }
  return next as T;
}

/** The same for one queue item's options, which are kept in their stored form. */
export function withItemSettingsField(options: unknown, field: string, value: unknown): StoredJobOptions {
  return storedSettings(withSettingsField(isPlainObject(options) ? options : {}, field, value));
}

/** The setter handed to every settings control. */
export type SettingsFieldSetter = (field: keyof JobOptionFields, value: unknown) => void;

const MIGRATED = "1";

/**
 * The initial settings of the main window: the stored settings (the defaults when absent or not
 * an object) in their stored form, with the one-time migrations applied. A migration whose flag
 * cannot be written runs again next time, changing nothing further.
 */
export function loadSettings(): StoredJobOptions {
  const settings = storedSettings(readStored<Record<string, unknown>>(STORAGE_KEYS.settings, defaultSettings()));
  if (readText(STORAGE_KEYS.migrationSourceCredit) !== MIGRATED) {
    settings.brand_source_credit = true;
    storeText(STORAGE_KEYS.migrationSourceCredit, MIGRATED);
  }
  if (readText(STORAGE_KEYS.migrationAdaptiveAnalysis) !== MIGRATED) {
    if (settings.visual_sample_interval === 0.5) settings.visual_sample_interval = "adaptive";
    storeText(STORAGE_KEYS.migrationAdaptiveAnalysis, MIGRATED);
  }
  return settings;
}

// The time and disk use shown before "Generate": worked out from what the source is (its length,
// once probed) and what the settings ask of it (clip count and length, quality, ratios, encoder),
// the same figure the free-space check uses.
import type { StoredJobOptions } from "../common/jobOptions";

/** What the probe told of the source; its length is unknown until then. */
export interface SourceFacts {
  duration?: number;
}

export interface Estimate {
  /** The rendered clips on disk. */
  bytes: number;
  /** What the run needs free: the clips and the source's working copy in the cache. */
  diskBytes: number;
  seconds: number;
  minutes: number;
  ratios: number;
  /** The clips the source can give (fewer than asked for from a short source). */
  clips: number;
}

// A spoken passage the smart timing picks lasts about this long.
const SMART_CLIP_SECONDS = 30;
// A source gives about one clip for each this many seconds of its length.
const SOURCE_SECONDS_PER_CLIP = 45;
// Without a probed length the source is taken to hold every clip asked for this many times over.
const UNKNOWN_SOURCE_CLIP_MULTIPLE = 4;
// Start-up of the worker and its models.
const FIXED_SECONDS = 15;
// Transcription, scenes, faces and scoring, per second of source.
const ANALYSIS_PER_SOURCE_SECOND = 0.8;
// Framing, subtitles and a software encode of 720×1280, per second of clip.
const RENDER_PER_CLIP_SECOND = 0.9;
// The encoded clip: bits per pixel of each frame at 30 frames per second, and the sound.
const BITS_PER_PIXEL = 0.08;
const FRAME_RATE = 30;
const AUDIO_BITS_PER_SECOND = 128_000;

// The long side of a 9:16 clip at each quality; "auto" renders at least 720×1280.
const LONG_SIDE: Record<string, number> = { auto: 1280, "720p": 1280, "1080p": 1920, "2k": 2560, "4k": 3840 };

function clipSeconds(settings: StoredJobOptions): number {
  if (settings.timing_mode !== "custom") return SMART_CLIP_SECONDS;
  return (Number(settings.custom_min_duration) + Number(settings.custom_max_duration)) / 2;
}

/** Rough time and disk use of one source with the current settings. */
export function estimateRun(settings: StoredJobOptions, hardwareEncoderReported: boolean, source: SourceFacts | null = null): Estimate {
  const ratios = Math.max(1, Array.isArray(settings.output_variants) ? settings.output_variants.length : 0);
  const asked = Math.max(1, Number(settings.clip_count) || 1);
  const eachClip = clipSeconds(settings);
  const known = typeof source?.duration === "number" && Number.isFinite(source.duration) && source.duration > 0;
  const sourceSeconds = known ? source!.duration! : asked * eachClip * UNKNOWN_SOURCE_CLIP_MULTIPLE;
  const clips = Math.max(1, Math.min(asked, Math.floor(sourceSeconds / SOURCE_SECONDS_PER_CLIP)));
  const clipTotal = Math.min(clips * eachClip, sourceSeconds);

  const longSide = LONG_SIDE[settings.render_quality] ?? LONG_SIDE.auto!;
  const pixels = longSide * Math.round((longSide * 9) / 16);
  // Encoding cost grows a little slower than the pixel count.
  const sizeFactor = Math.pow(pixels / (1280 * 720), 0.7);
  const encoder = settings.video_encoder;
  const hardware = encoder !== "cpu" && (encoder !== "auto" || hardwareEncoderReported);
  const encodeFactor = hardware ? 0.5 : 1;
  const presetFactor = settings.gpu_preset === "quality" ? 1.35 : settings.gpu_preset === "memory" ? 0.8 : 1;
  const seconds = Math.ceil(
    FIXED_SECONDS +
      sourceSeconds * ANALYSIS_PER_SOURCE_SECOND +
      clipTotal * ratios * RENDER_PER_CLIP_SECOND * sizeFactor * encodeFactor * presetFactor,
  );

  const bytesPerSecond = (pixels * FRAME_RATE * BITS_PER_PIXEL + AUDIO_BITS_PER_SECOND) / 8;
  const bytes = Math.ceil(clipTotal * ratios * bytesPerSecond);
  // The source's working copy in the cache (downloaded, or imported and decoded), about a clip's rate.
  const cache = Math.ceil(sourceSeconds * bytesPerSecond);
  return { bytes, diskBytes: bytes + cache, seconds, minutes: Math.max(1, Math.ceil(seconds / 60)), ratios, clips };
}

// The time and disk use shown before "Generate": worked out from what the source is (its length,
// once probed) and what the settings ask of it (clip count and length, quality, ratios, encoder),
// the same figure the free-space check uses.
import type { StoredJobOptions } from "../common/jobOptions";
import { RENDER_QUALITIES, qualitySupport } from "../common/controls/renderQuality";

/** What the probe told of the source; its length and size are unknown until then. */
export interface SourceFacts {
  duration?: number;
  width?: number;
  height?: number;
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

// The constants below were fitted to the worker's clip job on Debian's real recordings (opencv-doc's
// Megamind.avi and vtest.avi, and 4 and 16 minutes of them put together by bench/real_source.sh)
// at "auto" and 1080p (bench/run_estimate.mjs; the figures are in the estimate's tests). The times
// are those of an idle machine of 8 cores with a software encoder; the hardware encoder's and the
// presets' factors were not measured.

// A spoken passage the smart timing picks lasts about this long.
const SMART_CLIP_SECONDS = 20;
// A source gives one clip, and one more for each this many seconds of its length (up to the count
// asked for): short recordings hold one moment worth a clip, long ones are seldom spoken throughout.
const SOURCE_SECONDS_PER_MORE_CLIP = 600;
// Without a probed length the source is taken to be as long as a usual talk or video.
const UNKNOWN_SOURCE_SECONDS = 20 * 60;
// Start-up of the worker, the probe and the choice of moments.
const FIXED_SECONDS = 4;
// The sound, shot and face scans, per second of source.
const ANALYSIS_PER_SOURCE_SECOND = 0.01;
// Face sampling, framing, subtitles and a software encode of 720×1280, per second of clip.
const RENDER_PER_CLIP_SECOND = 0.3;
// The encoded clip: the picture of a camera recording at 720×1280 (the quality's own constant
// rate factor; a still picture takes a fraction of it), and the sound.
const VIDEO_BITS_PER_SECOND_720 = 1_600_000;
const AUDIO_BITS_PER_SECOND = 160_000;
// Time and size grow a little slower than the pixel count (x264 at a constant rate factor).
const PIXEL_EXPONENT = 0.8;

// The long side of a 9:16 clip at each quality.
const LONG_SIDE: Record<string, number> = { "720p": 1280, "1080p": 1920, "2k": 2560, "4k": 3840 };

// What the clips are rendered at: "auto" is the largest quality the source fills, at least 720p.
function renderedQuality(settings: StoredJobOptions, source: SourceFacts | null): string {
  if (settings.render_quality !== "auto") return settings.render_quality;
  const size = { width: Number(source?.width), height: Number(source?.height) };
  const { supported, known } = qualitySupport(String(settings.output_preset), [size]);
  return (known && RENDER_QUALITIES.find((quality) => supported.has(quality.id))?.id) || "720p";
}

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
  const sourceSeconds = known ? source!.duration! : UNKNOWN_SOURCE_SECONDS;
  const clips = Math.min(asked, 1 + sourceSeconds / SOURCE_SECONDS_PER_MORE_CLIP);
  const clipTotal = Math.min(clips * eachClip, sourceSeconds);

  const longSide = LONG_SIDE[renderedQuality(settings, source)] ?? LONG_SIDE["720p"]!;
  const pixels = longSide * Math.round((longSide * 9) / 16);
  const sizeFactor = Math.pow(pixels / (1280 * 720), PIXEL_EXPONENT);
  const encoder = settings.video_encoder;
  const hardware = encoder !== "cpu" && (encoder !== "auto" || hardwareEncoderReported);
  const encodeFactor = hardware ? 0.5 : 1;
  const presetFactor = settings.gpu_preset === "quality" ? 1.35 : settings.gpu_preset === "memory" ? 0.8 : 1;
  const seconds = Math.ceil(
    FIXED_SECONDS +
      sourceSeconds * ANALYSIS_PER_SOURCE_SECOND +
      clipTotal * ratios * RENDER_PER_CLIP_SECOND * sizeFactor * encodeFactor * presetFactor,
  );

  const bytesPerSecond = (VIDEO_BITS_PER_SECOND_720 * sizeFactor + AUDIO_BITS_PER_SECOND) / 8;
  const bytes = Math.ceil(clipTotal * ratios * bytesPerSecond);
  // The source's working copy (a downloaded source), taken at about a clip's rate.
  const cache = Math.ceil(sourceSeconds * bytesPerSecond);
  return {
    bytes,
    diskBytes: bytes + cache,
    seconds,
    minutes: Math.max(1, Math.ceil(seconds / 60)),
    ratios,
    clips: Math.max(1, Math.round(clips)),
  };
}

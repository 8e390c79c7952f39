// The timeline's arithmetic: the view (whole source or cut view), zoom and scroll, the ruler's
// tick step, speaker regions from the analysis samples, the waveform's peaks per pixel column,
// and the edit points the arrow keys step through.
import type { AnalysisSample, EditValues } from "./types";

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 40;
export const MAX_TICKS = 2000;
const TICK_STEPS = [0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200];

export interface CutView {
  from: number;
  to: number;
}

export interface View {
  start: number;
  length: number;
}

export function viewOf(cut: CutView | null, duration: number): View {
  return cut ? { start: cut.from, length: Math.max(0.001, cut.to - cut.from) } : { start: 0, length: Math.max(0.001, duration) };
}

/** Where a time sits across the track, in percent. */
export function percentOf(t: number, view: View): number {
  return ((t - view.start) / view.length) * 100;
}

export const clampZoom = (level: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Number.isFinite(level) ? level : 1));

/** The scroll that puts `time` at `offset` px of the viewport at a zoom level. */
export function scrollFor(level: number, time: number, view: View, viewportWidth: number, offset: number): number {
  return Math.max(0, ((time - view.start) / view.length) * viewportWidth * level - offset);
}

/** The time under a pointer at a fraction of the track's width. */
export function timeAtFraction(fraction: number, view: View, duration: number): number {
  const t = Math.min(1, Math.max(0, fraction)) * view.length + view.start;
  return Math.min(Math.max(0, t), duration);
}

/** The ruler's step: the first whose spacing is at least 90 px. */
export function tickStep(pixelsPerSecond: number): number {
  return TICK_STEPS.find((step) => step * pixelsPerSecond >= 90) ?? 1200;
}

/** Tick offsets from the view start, at most 2,000. */
export function tickOffsets(view: View, step: number): number[] {
  const ticks: number[] = [];
  for (let i = 0; ticks.length < MAX_TICKS; i++) {
    const offset = i * step;
    if (offset > view.length + 1e-9) break;
    ticks.push(offset);
  }
  return ticks;
}

/** The zoom slider's value (0..100) for a level, and the level of a value. */
export const sliderOfZoom = (level: number) => Math.round((Math.log(level) / Math.log(MAX_ZOOM)) * 100);
export const zoomOfSlider = (value: number) => Math.pow(MAX_ZOOM, value / 100);

/** The zoom level and centre that fit the trim range into the view with some margin. */
export function fitTrim(view: View, trim: { start: number; end: number }): { level: number; centre: number } {
  const span = Math.max(0.5, trim.end - trim.start);
  return { level: clampZoom(view.length / (span * 1.2)), centre: (trim.start + trim.end) / 2 };
}

export function zoomText(level: number): string {
  return level < 1.05 ? "Seluruh video" : `${level.toFixed(1)}×`;
}

export interface SpeakerRegion {
  speaker: string;
  start: number;
  end: number;
}

/** Stretches of one speaker (or, without one, one voice cluster); gaps of up to 0.75 s are bridged. */
export function speakerRegions(samples: readonly AnalysisSample[], duration: number): SpeakerRegion[] {
  const sorted = [...samples].sort((a, b) => Number(a.time) - Number(b.time));
  const regions: SpeakerRegion[] = [];
  sorted.forEach((sample, i) => {
    const id = sample.active_speaker_id ?? sample.voice_cluster;
    if (id === null || id === undefined || id === "") return;
    const speaker = String(id);
    const start = Number(sample.time);
    const next = sorted[i + 1];
    const interval = Number(sample.sample_interval) > 0 ? Number(sample.sample_interval) : 0.5;
    const end = Math.min(duration, next ? Number(next.time) : start + interval);
    const last = regions[regions.length - 1];
    if (last && last.speaker === speaker && start - last.end <= 0.75) last.end = Math.max(last.end, end);
    else regions.push({ speaker, start, end });
  });
  return regions;
}

/** The peaks of a Base64 text (one byte each), or null when missing or undecodable. */
export function decodePeaks(base64: string, rate: number): Uint8Array | null {
  if (!base64 || !(rate > 0)) return null;
  try {
    const binary = atob(base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes.length > 0 ? bytes : null;
  } catch {
    return null;
  }
}

/**
 * Draws the waveform of the visible columns: for each pixel column the loudest peak it covers,
 * as a bar of half-height sqrt(v / 255) × (height / 2 − 1) about the middle.
 */
export function drawWaveform(
  context: CanvasRenderingContext2D,
  peaks: Uint8Array,
  rate: number,
  viewStart: number,
  secondsPerPixel: number,
  scroll: number,
  width: number,
  height: number,
  ratio = 1,
): void {
  context.clearRect(0, 0, width * ratio, height * ratio);
  context.fillStyle = "#84cc16";
  const middle = (height / 2) * ratio;
  const scale = height / 2 - 1;
  for (let x = 0; x < width; x++) {
    const from = Math.floor((viewStart + (scroll + x) * secondsPerPixel) * rate);
    const to = Math.max(from + 1, Math.ceil((viewStart + (scroll + x + 1) * secondsPerPixel) * rate));
    let loudest = 0;
    for (let i = Math.max(0, from); i < to && i < peaks.length; i++) if (peaks[i]! > loudest) loudest = peaks[i]!;
    const half = Math.sqrt(loudest / 255) * scale;
    if (half > 0.2) context.fillRect(x * ratio, middle - half * ratio, ratio, half * 2 * ratio);
  }
}

/** Trim edges, crop keyframe times, scene cuts and cue starts, sorted. */
export function editPoints(values: EditValues, samples: readonly AnalysisSample[]): number[] {
  const points = [values.start, values.end];
  for (const keyframe of values.cropKeyframes) points.push(Number(keyframe.time));
  for (const sample of samples) if (sample.scene_cut) points.push(Number(sample.time));
  for (const cue of values.subtitleCues) points.push(Number(cue.start));
  return points.filter(Number.isFinite).sort((a, b) => a - b);
}

export function nextEditPoint(points: readonly number[], playhead: number): number | null {
  return points.find((t) => t > playhead + 0.02) ?? null;
}

export function previousEditPoint(points: readonly number[], playhead: number): number | null {
  let found: number | null = null;
  for (const t of points) if (t < playhead - 0.02) found = t;
  return found;
}

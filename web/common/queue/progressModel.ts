// The dashboard's view of the running job, built from worker events: the stage and its
// progress, per-stage samples and time estimates, download figures, activity lines and the
// source information. Pure functions over plain data, so the whole event path can be checked
// without a page.
import { KNOWN_STAGES, isKnownStage, type KnownStage } from "./formats";

export interface StageSample {
  at: number;
  progress: number;
}

export interface DownloadFigures {
  speed: number;
  downloaded: number;
  total: number;
  eta: number;
}

export interface ProgressState {
  stage: string;
  stageStartedAt: number;
  jobProgress: number;
  activityMessage: string;
  activityLines: string[];
  stageProgress: Record<KnownStage, number>;
  stageSamples: Partial<Record<KnownStage, StageSample[]>>;
  stageEstimate: number | null;
  stageDurations: Partial<Record<KnownStage, { total: number; count: number }>>;
  jobDurations: { total: number; count: number };
  jobStartedAt: number | null;
  download: DownloadFigures;
  lastDownloadingAt: number | null;
  smartLayoutProgress: number;
  smartLayoutMessage: string;
  sourceLocation: { path: string; temporary: boolean; available: boolean } | null;
  sourceDuration: number;
  sourceQuality: { width: number; height: number; quality: string } | null;
  jobTitle: string;
  resultFolder: string;
  metadataPath: string;
  /** The job whose events `jobProgress` follows; a new job starts its figure anew. */
  progressJobId?: string;
}

export const ACTIVITY_LIMIT = 7;
export const SAMPLE_LIMIT = 25;

function zeroStages(): Record<KnownStage, number> {
  return Object.fromEntries(KNOWN_STAGES.map((stage) => [stage, 0])) as Record<KnownStage, number>;
}

export function initialProgress(now = 0): ProgressState {
  return {
    stage: "validating_url",
    stageStartedAt: now,
    jobProgress: 0,
    activityMessage: "",
    activityLines: [],
    stageProgress: zeroStages(),
    stageSamples: {},
    stageEstimate: null,
    stageDurations: {},
    jobDurations: { total: 0, count: 0 },
    jobStartedAt: null,
    download: { speed: 0, downloaded: 0, total: 0, eta: 0 },
    lastDownloadingAt: null,
    smartLayoutProgress: 0,
    smartLayoutMessage: "Menunggu source video.",
    sourceLocation: null,
    sourceDuration: 0,
    sourceQuality: null,
    jobTitle: "",
    resultFolder: "",
    metadataPath: "",
  };
}

/** A render attempt begins: everything of the previous job is cleared, the averages stay. */
export function resetForAttempt(state: ProgressState, title: string, now: number, activityLines: string[]): ProgressState {
  return {
    ...initialProgress(now),
    stageDurations: state.stageDurations,
    jobDurations: state.jobDurations,
    jobTitle: title,
    jobStartedAt: now,
    activityLines: activityLines.slice(-ACTIVITY_LIMIT),
  };
}

// The share of a whole job each stage stands for. The worker reports every stage from 0 to 100,
// so the job's one figure is the stages before it plus its own share of the current one: it only
// rises from stage to stage, and a stage the worker skips is passed over.
const STAGE_WEIGHTS: Readonly<Record<Exclude<KnownStage, "completed">, number>> = {
  validating_url: 2,
  downloading: 20,
  extracting_audio: 5,
  transcribing: 20,
  detecting_faces: 15,
  selecting_clips: 5,
  cropping: 5,
  subtitling: 5,
  rendering: 20,
  saving: 3,
};

/** The job's overall percent for a stage's own percent; null for a stage outside the known ones. */
export function overallPercent(stage: string, stagePercent: unknown): number | null {
  if (!isKnownStage(stage)) return null;
  if (stage === "completed") return 100;
  let before = 0;
  for (const known of KNOWN_STAGES) {
    if (known === stage) break;
    if (known !== "completed") before += STAGE_WEIGHTS[known];
  }
  return Math.min(100, before + (STAGE_WEIGHTS[stage] * clampPercent(stagePercent)) / 100);
}

/** The next figure of a job that never runs backwards: `earlier` is what it showed before. */
export function risingPercent(earlier: number | undefined, stage: string, stagePercent: unknown): number {
  const overall = overallPercent(stage, stagePercent) ?? clampPercent(stagePercent);
  return Math.max(earlier ?? 0, overall);
}

export function clampPercent(value: unknown): number {
  const number = Number(value);
  if (!Number.isFinite(number)) return 0;
  return Math.min(100, Math.max(0, number));
}

export function appendActivity(lines: string[], line: string): string[] {
  if (lines.length > 0 && lines[lines.length - 1] === line) return lines;
  return [...lines, line].slice(-ACTIVITY_LIMIT);
}

/** Remaining seconds of a stage from its samples, or null when they do not allow a guess. */
export function stageEstimateFrom(samples: StageSample[]): number | null {
  if (samples.length < 3) return null;
  const first = samples[0];
  const last = samples[samples.length - 1];
  if (last.progress < 6 || last.progress >= 100) return null;
  const seconds = (last.at - first.at) / 1000;
  const gain = last.progress - first.progress;
  if (!(seconds > 0) || !(gain > 0)) return null;
  const estimate = (100 - last.progress) / (gain / seconds);
  return Number.isFinite(estimate) && estimate >= 0 ? estimate : null;
}

/** Moves to a new stage, adding the time spent in the previous one to its averages. */
export function enterStage(state: ProgressState, stage: string, now: number): ProgressState {
  if (stage === state.stage) return state;
  const previous = state.stage;
  let stageDurations = state.stageDurations;
  const spent = (now - state.stageStartedAt) / 1000;
  if (isKnownStage(previous) && previous !== "completed" && spent > 0.5) {
    const earlier = stageDurations[previous] ?? { total: 0, count: 0 };
    stageDurations = { ...stageDurations, [previous]: { total: earlier.total + spent, count: earlier.count + 1 } };
  }
  return { ...state, stage, stageStartedAt: now, stageDurations };
}

function average(entry: { total: number; count: number } | undefined): number | null {
  return entry && entry.count > 0 ? entry.total / entry.count : null;
}

/**
 * Remaining seconds of the running job, or null: the one figure every view of the job shows (the
 * header, the render lane, the details dialog) and the queue's estimate starts from. The current
 * stage's own estimate plus each later stage's average duration (the mean of the known averages
 * for a stage without one); before any stage has an average, the later stages are reckoned at
 * the current stage's pace by their share of the job. Without a stage estimate, a whole job's
 * average stands for it.
 */
export function jobEstimate(state: ProgressState, busy: boolean): number | null {
  if (!busy || !isKnownStage(state.stage)) return null;
  if (state.stageEstimate === null) return average(state.jobDurations);
  if (state.stage === "completed") return 0;
  const current = state.stage;
  const index = KNOWN_STAGES.indexOf(current);
  const later = KNOWN_STAGES.slice(index + 1).filter((stage): stage is Exclude<KnownStage, "completed"> => stage !== "completed");
  if (later.length === 0) return state.stageEstimate;
  const averages = KNOWN_STAGES.map((stage) => average(state.stageDurations[stage])).filter((v): v is number => v !== null);
  if (averages.length > 0) {
    const mean = averages.reduce((sum, value) => sum + value, 0) / averages.length;
    return later.reduce((sum, stage) => sum + (average(state.stageDurations[stage]) ?? mean), state.stageEstimate);
  }
  // Seconds per unit of weight at the current stage's pace: its whole length over its weight.
  const left = 1 - clampPercent(state.stageProgress[current]) / 100;
  if (left <= 0) return state.stageEstimate;
  const perWeight = state.stageEstimate / left / STAGE_WEIGHTS[current];
  return later.reduce((sum, stage) => sum + STAGE_WEIGHTS[stage] * perWeight, state.stageEstimate);
}

/**
 * Remaining seconds of the whole queue: the running job's own figure (`jobEstimate`) plus each
 * waiting dashboard item at a whole job's average (at the running job's projected length before
 * any job has finished), so it is never below the running job's; none when nothing runs and
 * nothing waits, or when the running job's figure is unknown.
 */
export function queueEstimate(state: ProgressState, busy: boolean, waitingItems: number): number | null {
  if (!busy && waitingItems === 0) return null;
  const job = busy ? jobEstimate(state, busy) : 0;
  if (job === null) return null;
  if (waitingItems === 0) return job;
  const perJob = average(state.jobDurations) ?? projectedJobLength(state, job);
  return perJob === null ? (busy ? job : null) : job + waitingItems * perJob;
}

// The running job's whole length: the time it has run plus what is left.
function projectedJobLength(state: ProgressState, remaining: number): number | null {
  if (state.jobProgress <= 0) return null;
  // The share already done tells the whole length without a clock: remaining / share left.
  const left = 1 - clampPercent(state.jobProgress) / 100;
  return left > 0 ? remaining / left : null;
}

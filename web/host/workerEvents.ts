// The events of a clip job's worker that reach the page: the job's own, its prefetch's and its
// Smart Layout's (the host relays them as "worker-event"). Declared once in
// src/contract/worker_events.cpp; this list is checked against `tarvoni_command_list --worker-events`,
// so a reader of an event the worker does not declare does not type-check.
export const JOB_WORKER_EVENT_TYPES = [
  "job_started",
  "job_progress",
  "activity",
  "warning",
  "source_ready",
  "clip_progress",
  "clip_ready",
  "metadata_ready",
  "clip_failed",
  "analysis_decision_required",
  "job_completed",
  "job_failed",
  "job_cancelled",
  "prefetch_progress",
  "prefetch_failed",
  "smart_layout_progress",
] as const;

export type JobWorkerEventType = (typeof JOB_WORKER_EVENT_TYPES)[number];

/** The streams of the contract whose events the page reads through JOB_WORKER_EVENT_TYPES. */
export const JOB_WORKER_EVENT_STREAMS = ["clip_job", "prefetch", "smart_layout"] as const;

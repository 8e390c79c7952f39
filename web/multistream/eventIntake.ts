// What one "multistream-event" from the host's manager does to the page: the watched-stream
// list, the parties and their Party Clip candidates, the warning list and the status lines,
// and the live monitor store. A pure step over the page's multi-stream model (apart from the
// monitor store it is handed), so every event type can be checked on its own.
import { outsideFailure } from "../common/outsideFailure";
import type { LiveMonitorStore } from "./liveMonitorStore";
import { candidateAfterFailure, candidateWithProgress } from "./parties/candidateRenderState";
import type { Party, PartyCandidate } from "../common/party/partyRecords";
import { isolatedName } from "../common/textParts";
import { mergeStreamEvent, type StreamSession } from "./sessions";

export interface MultistreamModel {
  sessions: StreamSession[];
  parties: Party[];
  candidates: PartyCandidate[];
  /** The last warnings, oldest first. */
  warnings: string[];
  mergeProgress: number;
  mergeMessage: string;
}

export const WARNINGS_KEPT = 7;
export const MANAGER_ERROR = "Multi-Stream manager bermasalah.";
export const PARTY_SYNC_FAILED = "Party Sync gagal. Tambah buffer lalu coba Re-sync.";
export const STREAM_ENDED = "Livestream selesai.";
export const STREAM_FAILED = "Livestream tidak dapat dibuka.";

export function emptyModel(sessions: StreamSession[] = []): MultistreamModel {
  return { sessions, parties: [], candidates: [], warnings: [], mergeProgress: 0, mergeMessage: "" };
}

export interface IntakeResult {
  model: MultistreamModel;
  error?: string;
  notice?: string;
  /** A finished Party Clip, for the multi-stream results. */
  clipReady?: { candidate: PartyCandidate; path: string };
  /** A line for the activity log (a stream that ended or could not be read). */
  logLine?: string;
}

type Event = Record<string, unknown>;

const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

const record = (value: unknown): Event | undefined =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Event) : undefined;

// The candidate id of a party event: its own key, else inside "candidate" (the host reads both).
function candidateIdOf(event: Event): string | undefined {
  return text(event.candidate_id) ?? text(record(event.candidate)?.candidate_id);
}

function upsertBy<T extends Record<string, unknown>>(list: readonly T[], key: keyof T, entry: T): T[] {
  const index = list.findIndex((item) => item[key] === entry[key]);
  if (index < 0) return [...list, entry];
  const next = [...list];
  next[index] = entry;
  return next;
}

function updateCandidate(model: MultistreamModel, id: string, change: (candidate: PartyCandidate) => PartyCandidate): MultistreamModel {
  if (!model.candidates.some((candidate) => candidate.candidate_id === id)) return model;
  return { ...model, candidates: model.candidates.map((candidate) => (candidate.candidate_id === id ? change(candidate) : candidate)) };
}

function withWarning(model: MultistreamModel, warning: string): MultistreamModel {
  return { ...model, warnings: [...model.warnings, warning].slice(-WARNINGS_KEPT) };
}

function updateSession(model: MultistreamModel, id: string, change: (session: StreamSession) => StreamSession): MultistreamModel {
  if (!model.sessions.some((session) => session.stream_id === id)) return model;
  return { ...model, sessions: model.sessions.map((session) => (session.stream_id === id ? change(session) : session)) };
}

/** One manager event applied to the model (and to the monitor store). */
export function intakeMultistreamEvent(model: MultistreamModel, payload: unknown, monitor: LiveMonitorStore): IntakeResult {
  const event = record(payload);
  if (!event) return { model };
  const streamId = text(event.stream_id);
  switch (event.type) {
    case "resource_update":
      monitor.setResources(event);
      return { model };
    case "stream_added":
    case "stream_update": {
      if (!streamId) return { model };
      const next = { ...model, sessions: mergeStreamEvent(model.sessions, event) };
      if (event.type === "stream_update") {
        if ("live_preview" in event) monitor.setPreview(streamId, event.live_preview);
        if ("live_chat" in event) monitor.setChat(streamId, event.live_chat);
      }
      return { model: next };
    }
    case "detection": {
      if (!streamId) return { model };
      return {
        model: updateSession(model, streamId, (session) => ({
          ...session,
          ...(typeof event.score === "number" ? { last_score: event.score } : {}),
          ...(record(event.detection_stats) ? { detection_stats: record(event.detection_stats) } : {}),
        })),
      };
    }
    case "stream_removed": {
      if (!streamId) return { model };
      monitor.removePreview(streamId);
      return { model: { ...model, sessions: model.sessions.filter((session) => session.stream_id !== streamId) } };
    }
    case "stream_inactive": {
      // The stream ended on the manager's side (the host forgets it): it stays in the list as
      // finished (or failed, when it never delivered anything), with its picture, and its address
      // may be started again.
      if (!streamId) return { model };
      const session = model.sessions.find((entry) => entry.stream_id === streamId);
      if (!session) return { model };
      const status = text(event.status) ?? "finished";
      const error = "error" in event ? ((event.error as string | null) ?? null) : session.error;
      const name = session.title || session.url;
      const logLine =
        status === "failed"
          ? `Livestream gagal: ${name} — ${outsideFailure(error)?.sentence ?? text(event.message) ?? STREAM_FAILED}`
          : `Livestream selesai: ${name}`;
      return {
        model: updateSession(model, streamId, (entry) => ({
          ...entry,
          status,
          activity: text(event.message) ?? (status === "failed" ? STREAM_FAILED : STREAM_ENDED),
          ...("error" in event ? { error } : {}),
        })),
        logLine,
      };
    }
    case "manager_stopped": {
      const activity = typeof event.message === "string" ? event.message : "";
      monitor.setDetection(null);
      monitor.clearResources();
      // A stream that had already finished or failed keeps saying so: the manager stopping does
      // not change how it ended.
      const stopped = (session: StreamSession) =>
        session.status === "finished" || session.status === "failed" ? session : { ...session, status: "stopped", activity };
      return { model: { ...model, sessions: model.sessions.map(stopped) } };
    }
    case "detection_state":
      monitor.setDetection(event);
      return { model };
    case "manager_error":
      return { model, error: text(event.message) ?? MANAGER_ERROR };
    case "party_sync_failed":
      return { model, error: text(event.message) ?? PARTY_SYNC_FAILED };
    case "warning": {
      const message = text(event.message);
      return message ? { model: withWarning(model, message) } : { model };
    }
    case "party_created":
    case "party_update": {
      const party = record(event.party);
      if (!party || !text(party.party_id)) return { model };
      let next: MultistreamModel = { ...model, parties: upsertBy(model.parties, "party_id", party as Party) };
      const activity = text(event.activity);
      if (activity) next = withWarning(next, `${isolatedName(text(party.name) ?? String(party.party_id))}: ${activity}`);
      return { model: next };
    }
    case "party_candidate": {
      const candidate = record(event.candidate);
      if (!candidate || !text(candidate.candidate_id)) return { model };
      const title = text(candidate.title);
      return {
        model: { ...model, candidates: upsertBy(model.candidates, "candidate_id", candidate as PartyCandidate) },
        notice: `${title ? isolatedName(title) : "Party Clip"} siap dipreview.`,
      };
    }
    case "party_render_progress": {
      const id = candidateIdOf(event);
      if (!id) return { model };
      return { model: updateCandidate(model, id, (candidate) => candidateWithProgress(candidate, event)) };
    }
    case "party_clip_ready": {
      const given = record(event.candidate);
      const id = given ? text(given.candidate_id) : undefined;
      if (!given || !id) return { model };
      const path = text(event.path) ?? text(given.path) ?? "";
      const candidate = { ...given, candidate_id: id, status: "completed", progress: 100, path } as PartyCandidate;
      return {
        model: { ...model, candidates: upsertBy(model.candidates, "candidate_id", candidate) },
        clipReady: { candidate, path },
        ...(path ? { notice: `Party Clip selesai: ${path}` } : {}),
      };
    }
    case "party_render_failed": {
      const id = candidateIdOf(event);
      const stored = id ? model.candidates.find((candidate) => candidate.candidate_id === id) : undefined;
      if (!stored) return { model };
      const outcome = candidateAfterFailure(stored, text(event.message));
      return {
        model: updateCandidate(model, stored.candidate_id, () => outcome.candidate),
        ...(outcome.notice ? { notice: outcome.notice } : {}),
        ...(outcome.error ? { error: outcome.error } : {}),
      };
    }
    case "party_candidate_discarded": {
      const id = candidateIdOf(event);
      if (!id) return { model };
      return { model: { ...model, candidates: model.candidates.filter((candidate) => candidate.candidate_id !== id) } };
    }
    case "party_removed": {
      const partyId = text(event.party_id);
      if (!partyId) return { model };
      return {
        model: {
          ...model,
          parties: model.parties.filter((party) => party.party_id !== partyId),
          candidates: model.candidates.filter((candidate) => candidate.party_id !== partyId),
        },
      };
    }
    default:
      return { model };
  }
}

/** "multistream-merge-progress": the progress clamped to 0..100 (0 when missing), the message when given. */
export function intakeMergeProgress(model: MultistreamModel, payload: unknown): MultistreamModel {
  const event = record(payload) ?? {};
  const progress = typeof event.progress === "number" && Number.isFinite(event.progress) ? Math.max(0, Math.min(100, event.progress)) : 0;
  return { ...model, mergeProgress: progress, mergeMessage: typeof event.message === "string" ? event.message : model.mergeMessage };
}

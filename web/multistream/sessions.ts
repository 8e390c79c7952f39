// The watched streams of the multi-stream page (`StreamSession`), how a manager event changes
// one, and how the stored list comes back after a restart.
import { isPlainObject } from "../common/storage";
import { upsertStreamSession } from "./liveAddress";

export type StreamMode = "auto" | "gaming" | "talking" | "mixed";
// "failed": the stream never delivered anything to watch (an address that could not be read).
export type StreamStatus = "connecting" | "live" | "upcoming" | "reconnecting" | "finished" | "failed" | "stopped";

export const STREAM_MODES: readonly StreamMode[] = ["auto", "gaming", "talking", "mixed"];
export const ACTIVE_STATUSES: readonly StreamStatus[] = ["connecting", "live", "upcoming", "reconnecting"];
export const CLIP_LENGTH = 90;
export const DEFAULT_BUFFER_MINUTES = 12;

export interface StreamSession {
  stream_id: string;
  url: string;
  title?: string;
  channel?: string;
  mode: StreamMode | string;
  status: StreamStatus | string;
  activity?: string;
  highlights: number;
  started_at?: number;
  error?: string | null;
  last_score?: number;
  clip_length?: number;
  buffer_minutes?: number;
  smart_layout?: { layout?: string; [key: string]: unknown } | null;
  timing_status?: string;
  detection_stats?: Record<string, unknown>;
  requested_layout?: string;
  layout_map_pending?: boolean;
  manual_layout_map?: Record<string, unknown> | null;
}

export const RESTORED_ACTIVITY = "Sesi sebelumnya terputus. Restore untuk melanjutkan.";

export function isActiveStatus(status: string | undefined): boolean {
  return ACTIVE_STATUSES.includes(status as StreamStatus);
}

/** Ended for the stream-map dialog and the buttons: finished, failed or stopped. */
export function isEndedStatus(status: string | undefined): boolean {
  return status === "finished" || status === "failed" || status === "stopped";
}

function given<T>(value: T | null | undefined): value is T {
  return value !== undefined && value !== null;
}

function pick<T>(event: Record<string, unknown>, key: string, record: T | undefined): T | undefined {
  const value = event[key] as T | null | undefined;
  return given(value) ? value : record;
}

/**
 * A "stream_added" or "stream_update" merged into the list: the event's values win where it has
 * them; an unknown stream without an address is dropped.
 */
export function mergeStreamEvent(list: readonly StreamSession[], event: Record<string, unknown>): StreamSession[] {
  const id = typeof event.stream_id === "string" ? event.stream_id : "";
  if (!id) return [...list];
  const record = list.find((entry) => entry.stream_id === id);
  if (!record && !(typeof event.url === "string" && event.url)) return [...list];
  let activity = record?.activity;
  if (typeof event.activity === "string") {
    activity = event.activity;
    if (typeof event.timing_status === "string" && event.timing_status) {
      activity += ` · Timing ${event.timing_status.replaceAll("_", " ")}`;
    }
  }
  const merged: StreamSession = {
    stream_id: id,
    url: pick<string>(event, "url", record?.url) ?? "",
    title: pick<string>(event, "title", record?.title),
    channel: pick<string>(event, "channel", record?.channel),
    mode: pick<string>(event, "mode", record?.mode) ?? "auto",
    status: pick<string>(event, "status", record?.status) ?? "connecting",
    activity,
    highlights: pick<number>(event, "highlights", record?.highlights) ?? 0,
    started_at: pick<number>(event, "started_at", record?.started_at),
    error: "error" in event ? (event.error as string | null) : record?.error,
    last_score: record?.last_score,
    clip_length: pick<number>(event, "clip_length", record?.clip_length),
    buffer_minutes: pick<number>(event, "buffer_minutes", record?.buffer_minutes),
    timing_status: pick<string>(event, "timing_status", record?.timing_status),
    detection_stats: pick<Record<string, unknown>>(event, "detection_stats", record?.detection_stats),
    requested_layout: pick<string>(event, "requested_layout", record?.requested_layout),
    layout_map_pending: pick<boolean>(event, "layout_map_pending", record?.layout_map_pending),
    smart_layout: "smart_layout" in event ? (event.smart_layout as StreamSession["smart_layout"]) : record?.smart_layout,
    manual_layout_map:
      "manual_layout_map" in event ? (event.manual_layout_map as StreamSession["manual_layout_map"]) : record?.manual_layout_map,
  };
  return upsertStreamSession(list, withoutEmpty(merged));
}

// Absent fields stay absent, so stored records and test expectations carry no undefined keys.
function withoutEmpty(record: StreamSession): StreamSession {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as unknown as StreamSession;
}

/**
 * The stored list at page load: a stream that was being watched comes back stopped, told that the
 * session was interrupted; one that had already ended (failed, finished, stopped) keeps its end and
 * its words. Records of the same stream address collapse into the last one.
 */
export function restoreSessions(stored: unknown): StreamSession[] {
  const records = Array.isArray(stored) ? stored.filter(isPlainObject) : [];
  let list: StreamSession[] = [];
  for (const raw of records) {
    if (typeof raw.url !== "string" || raw.url.trim() === "") continue;
    const record = { ...(raw as unknown as StreamSession) };
    if (typeof record.stream_id !== "string") record.stream_id = "";
    if (typeof record.highlights !== "number") record.highlights = 0;
    if (!isEndedStatus(record.status)) {
      record.status = "stopped";
      record.activity = RESTORED_ACTIVITY;
    }
    // The last record of an address replaces an earlier one in its place.
    list = upsertStreamSession(list, record);
  }
  return list;
}

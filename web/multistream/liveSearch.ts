// Live stream search beside the source form: the query rules, the recommendation queries by
// content mode, the order of the rows, and which rows may still be picked.
import { streamKey } from "./liveAddress";
import { isActiveStatus, type StreamSession } from "./sessions";

export interface LiveSearchResult {
  video_id: string;
  url: string;
  title?: string;
  channel?: string;
  thumbnail?: string;
  viewers?: number | null;
  recommended?: boolean;
  recommendation_score?: number;
}

export const SEARCH_LIMIT = 12;
export const QUERY_MAX = 100;
export const QUERY_TOO_SHORT = "Masukkan minimal 2 karakter.";
export const NO_RESULTS = "Tidak ada livestream aktif yang ditemukan.";

/** The query to send, or null when it is too short (counted in characters, after trimming). */
export function searchQuery(text: string): string | null {
  const trimmed = text.trim().slice(0, QUERY_MAX);
  return [...trimmed].length < 2 ? null : trimmed;
}

export function recommendationQuery(mode: string): string {
  if (mode === "gaming") return "gaming live indonesia";
  if (mode === "talking") return "podcast live indonesia";
  return "live indonesia";
}

/** The rows of an answer: well-formed entries only, recommendations by score, highest first. */
export function searchRows(answer: unknown, recommended: boolean): LiveSearchResult[] {
  const rows = (Array.isArray(answer) ? answer : []).filter(
    (row): row is LiveSearchResult =>
      row !== null && typeof row === "object" && typeof row.video_id === "string" && typeof row.url === "string",
  );
  if (!recommended) return rows;
  const score = (row: LiveSearchResult) => (typeof row.recommendation_score === "number" ? row.recommendation_score : 0);
  return [...rows].sort((a, b) => score(b) - score(a));
}

export type RowState = "pick" | "watched" | "picked";

/** Whether a row's stream is being watched (any active status), is already in the form, or may be picked. */
export function rowState(row: LiveSearchResult, sessions: readonly StreamSession[], formAddress: string): RowState {
  const key = streamKey(row.url);
  if (sessions.some((session) => isActiveStatus(session.status) && streamKey(session.url) === key)) return "watched";
  if (formAddress.trim() && streamKey(formAddress) === key) return "picked";
  return "pick";
}

// Which failures the queue tries again by itself, decided by the failure's code (the worker's
// failure event, the host's refusal), never by its words: never one that a retry cannot mend (a
// source or a choice that cannot be processed as given, a page that is not a video, a private or
// removed video, a site that wants a signed-in session).
import { prefetchFailureKind } from "../../host/prefetchFailures";

const NOT_MENDED_BY_RETRY: ReadonlySet<string> = new Set([
  "invalid_input",
  "not_video_page",
  "not_video_file",
  "video_private",
  "video_unavailable",
  "session_required",
]);

/** Whether trying again may mend a failure with this code; a failure without one may be mended. */
export function isRetryableFailure(code: string | undefined | null): boolean {
  return !code || !NOT_MENDED_BY_RETRY.has(code);
}

/** The download failure the worker reported in detail (the host passes it on as JSON text). */
export interface StructuredPrefetchError {
  code: string;
  message: string;
  action_required?: boolean;
  partial_bytes?: number;
}

export function parseStructuredError(text: string): StructuredPrefetchError | null {
  const trimmed = text.trim();
  if (!trimmed.startsWith("{")) return null;
  try {
    const value: unknown = JSON.parse(trimmed);
    if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
    const record = value as Record<string, unknown>;
    if (typeof record.code !== "string" || typeof record.message !== "string") return null;
    return record as unknown as StructuredPrefetchError;
  } catch {
    return null;
  }
}

/**
 * The failure code of a failed download: the worker's detailed report by the job failure its code
 * is declared as (web/host/prefetchFailures.ts), else the code of the host's refusal.
 */
export function downloadFailureCode(text: string, hostCode?: string): string {
  const structured = parseStructuredError(text);
  if (structured) return prefetchFailureKind(structured.code)?.jobCode ?? "failed";
  return hostCode ?? "failed";
}

/** Back-off before attempt + 1: 15 s, then 30 s. */
export function backoffMs(attempt: number): number {
  return 15_000 * 2 ** attempt;
}

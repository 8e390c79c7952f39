// Which failures the queue tries again by itself: never one that a retry cannot mend (a page
// that is not a video, a private or removed video), whatever words it came in.
import { retryCannotHelp } from "../outsideFailure";

const PERMANENT_PHRASES = [
  "invalid or unsupported",
  "unsupported local video",
  "tidak valid",
  "jumlah klip",
  "durasi",
  "unavailable",
  "subtitle",
];

/** An empty error is retryable; otherwise none of the permanent phrases may appear. */
export function isRetryableError(error: string | undefined | null): boolean {
  const text = (error ?? "").toLowerCase();
  if (!text) return true;
  if (retryCannotHelp(text)) return false;
  return !PERMANENT_PHRASES.some((phrase) => text.includes(phrase));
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

const NEVER_RETRIED_CODES = ["permanent_unavailable", "youtube_quality_unavailable"];

export function isRetryableDownloadError(text: string): boolean {
  const structured = parseStructuredError(text);
  if (structured) return !NEVER_RETRIED_CODES.includes(structured.code) && !retryCannotHelp(structured.message);
  return isRetryableError(text);
}

/** Back-off before attempt + 1: 15 s, then 30 s. */
export function backoffMs(attempt: number): number {
  return 15_000 * 2 ** attempt;
}

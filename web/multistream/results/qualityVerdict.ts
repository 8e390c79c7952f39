// The Quality Gate's side of a record: the duplicate rule and the verdict the host's
// assessment gives.
import { isPlainObject } from "../../common/storage";
import { compact, finite, text } from "../../common/fieldValues";
import { DUPLICATE_OVERLAP, DUPLICATE_PENALTY, DUPLICATE_REASON, QUALITY_FAILED_PREFIX, type MultiStreamResult } from "./resultRecords";

/** Whether another record of the list repeats this one's moment or most of its source span. */
export function isDuplicateResult(record: MultiStreamResult, list: readonly MultiStreamResult[]): boolean {
  return list.some((other) => {
    if (other.id === record.id) return false;
    if (record.split_origin && other.split_origin === record.split_origin) return false;
    if (record.moment_id && other.moment_id === record.moment_id) return true;
    if (!record.source_path || other.source_path !== record.source_path) return false;
    if (![record.start, record.end, other.start, other.end].every(finite)) return false;
    const overlap = Math.min(record.end!, other.end!) - Math.max(record.start!, other.start!);
    const shorter = Math.min(record.end! - record.start!, other.end! - other.start!);
    return shorter > 0 && overlap >= DUPLICATE_OVERLAP * shorter - 1e-9;
  });
}

/**
 * The record after the host's answer. The answer's status may come as `status` or, from the
 * worker's own wording, `verdict`; any reason asks for a review, and a status other than "pass"
 * without reasons is a review as well.
 */
export function judgedResult(record: MultiStreamResult, answer: unknown, list: readonly MultiStreamResult[], now: Date): MultiStreamResult {
  const given = isPlainObject(answer) ? answer : {};
  const duplicate = isDuplicateResult(record, list);
  const reasons = [
    ...(Array.isArray(given.reasons) ? given.reasons.filter((reason): reason is string => typeof reason === "string") : []),
    ...(duplicate ? [DUPLICATE_REASON] : []),
  ];
  const status = text(given.status) ?? text(given.verdict);
  const hostScore = finite(given.score) ? given.score : undefined;
  const score = hostScore === undefined ? undefined : duplicate ? Math.max(0, hostScore - DUPLICATE_PENALTY) : hostScore;
  return {
    ...record,
    thumbnail_path: text(given.thumbnail_path) ?? record.thumbnail_path,
    quality: compact({
      status: reasons.length > 0 || status !== "pass" ? "review" : "pass",
      score,
      reasons,
      checked_at: text(given.checked_at) ?? now.toISOString(),
    }),
  } as MultiStreamResult;
}

export function failedQuality(record: MultiStreamResult, message: string, now: Date): MultiStreamResult {
  return { ...record, quality: { status: "failed", reasons: [QUALITY_FAILED_PREFIX + message], checked_at: now.toISOString() } };
}

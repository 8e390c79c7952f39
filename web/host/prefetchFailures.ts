// The kinds of a failed prefetch (the "code" of the worker's "prefetch_failed" event, which the host
// hands over as the failure's JSON text): whether the user must act, and the kind of job failure
// the queue treats the rest as. Declared once in src/contract/prefetch_failures.cpp; this table is
// checked against `tarvoni_command_list --prefetch-failure-codes`.
import type { WorkerFailureCode } from "./errors";

export interface PrefetchFailureKind {
  readonly actionRequired: boolean;
  readonly jobCode: WorkerFailureCode;
}

export const PREFETCH_FAILURE_CODES = {
  invalid_url: { actionRequired: false, jobCode: "not_video_page" },
  invalid_request: { actionRequired: false, jobCode: "invalid_input" },
  ytdlp_missing: { actionRequired: true, jobCode: "failed" },
  ytdlp_outdated: { actionRequired: true, jobCode: "failed" },
  permanent_unavailable: { actionRequired: false, jobCode: "video_unavailable" },
  download_failed: { actionRequired: false, jobCode: "failed" },
  cancelled: { actionRequired: false, jobCode: "failed" },
} as const satisfies Record<string, PrefetchFailureKind>;

export type PrefetchFailureCode = keyof typeof PREFETCH_FAILURE_CODES;

/** The codes that ask the user to act before the download can work. */
export type PrefetchActionCode = {
  [Code in PrefetchFailureCode]: (typeof PREFETCH_FAILURE_CODES)[Code]["actionRequired"] extends true ? Code : never;
}[PrefetchFailureCode];

/** The declared kind of a code, or nothing for one this page does not know. */
export function prefetchFailureKind(code: unknown): PrefetchFailureKind | undefined {
  return typeof code === "string" && Object.prototype.hasOwnProperty.call(PREFETCH_FAILURE_CODES, code)
    ? PREFETCH_FAILURE_CODES[code as PrefetchFailureCode]
    : undefined;
}

export function isPrefetchActionCode(code: unknown): code is PrefetchActionCode {
  return prefetchFailureKind(code)?.actionRequired === true;
}

// How a command's failure reaches the page: the host answers its message (shown as it is, or
// translated) and a code (what the page decides on: wait and try again, give up, ...). The
// bridge rejects with {message, code}; every call through this folder rejects with a HostError.

/**
 * The codes a worker's failure event ("job_failed") carries beside its message: the kinds of
 * failure the page decides on (src/contract/worker_failures.hpp, checked against
 * `tarvoni_command_list --worker-failure-codes`). Any other failure is "failed".
 */
export const WORKER_FAILURE_CODES = [
  "failed",
  "invalid_input",
  "network",
  "not_video_page",
  "not_video_file",
  "video_private",
  "video_unavailable",
  "session_required",
] as const;

export type WorkerFailureCode = (typeof WORKER_FAILURE_CODES)[number];

/**
 * The codes of the host (src/core/result.hpp), checked against `tarvoni_command_list --error-codes`:
 * a command's refusal may carry a worker's kind of failure too.
 */
export const HOST_ERROR_CODES = [
  ...WORKER_FAILURE_CODES,
  "command_not_found",
  "closing",
  "capacity_full",
  "already_running",
  "already_finished",
  "store_unreadable",
] as const;

export type HostErrorCode = (typeof HOST_ERROR_CODES)[number];

const WORKER_CODES: ReadonlySet<string> = new Set(WORKER_FAILURE_CODES);

/** The code of a worker's failure event (its "code" member); one this page does not know reads as "failed". */
export function workerFailureCode(code: unknown): WorkerFailureCode {
  return typeof code === "string" && WORKER_CODES.has(code) ? (code as WorkerFailureCode) : "failed";
}

/**
 * A failed command: its message exactly as the host wrote it, and its code. Reads as its message
 * wherever the page shows a failure (`errorText`, `String(...)`, a template).
 */
export class HostError extends Error {
  readonly code: HostErrorCode;

  constructor(message: string, code: HostErrorCode = "failed") {
    super(message);
    this.name = "HostError";
    this.code = code;
  }

  override toString(): string {
    return this.message;
  }
}

const KNOWN_CODES: ReadonlySet<string> = new Set(HOST_ERROR_CODES);

/**
 * The bridge's rejection as the page meets it: an answer's {message, code} becomes a HostError (a
 * code this page does not know yet reads as "failed"); anything else (a failure of the channel
 * itself) stays as it came.
 */
export function fromBridgeRejection(rejection: unknown): unknown {
  if (rejection instanceof HostError) return rejection;
  if (typeof rejection !== "object" || rejection === null) return rejection;
  const { message, code } = rejection as { message?: unknown; code?: unknown };
  if (typeof message !== "string" || typeof code !== "string") return rejection;
  return new HostError(message, KNOWN_CODES.has(code) ? (code as HostErrorCode) : "failed");
}

/** The code of a failed call, or undefined when the failure did not come from a host answer. */
export function hostErrorCode(error: unknown): HostErrorCode | undefined {
  return error instanceof HostError ? error.code : undefined;
}

/** Whether a failed call is the host's refusal with this code. */
export function isHostError(error: unknown, code: HostErrorCode): boolean {
  return hostErrorCode(error) === code;
}

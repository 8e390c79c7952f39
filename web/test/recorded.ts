// What the worker and the host really send, recorded by their own tests into
// tests/fixtures/recorded/ (those tests fail when the output's shape changes; TARVONI_RECORD_OUTPUT=1
// records it again). The page's tests of a seam feed it these, not hand-made values.
import { readFileSync, writeFileSync } from "node:fs";
import { expect } from "vitest";
import { resolve } from "node:path";
import { fromBridgeRejection, type HostError, type HostErrorCode } from "../host/errors";

/**
 * A refusal of the real host as its bridge rejects with it ({message, code}, recorded by
 * tests/shell/command_answer_test.cpp), by its code.
 */
export function recordedRejection(code: HostErrorCode): { message: string; code: HostErrorCode } {
  const rejection = recordedOutput<Record<string, { message: string; code: HostErrorCode }>>("host_error_rejections")[code];
  if (!rejection) throw new Error(`no recorded host refusal with the code ${code}`);
  return rejection;
}

/** The same refusal as the page's code meets it: the HostError the host layer makes of it. */
export function recordedHostError(code: HostErrorCode): HostError {
  return fromBridgeRejection(recordedRejection(code)) as HostError;
}

export function recordedOutput<T = Record<string, unknown>>(name: string): T {
  return JSON.parse(readFileSync(resolve(__dirname, "../../tests/fixtures/recorded", `${name}.json`), "utf8")) as T;
}

/**
 * What the page really sends across a seam, recorded for the host's and the worker's tests (they
 * decode tests/fixtures/recorded/<name>.json): the page's value must equal the recording, and
 * TARVONI_RECORD_OUTPUT=1 records it again.
 */
export function expectRecordedPageOutput(name: string, value: unknown): void {
  const file = resolve(__dirname, "../../tests/fixtures/recorded", `${name}.json`);
  if (process.env.TARVONI_RECORD_OUTPUT === "1") {
    writeFileSync(file, `${JSON.stringify(value, null, 2)}\n`);
    return;
  }
  expect(value, `the page's output differs from ${file} (record it again with TARVONI_RECORD_OUTPUT=1)`).toEqual(recordedOutput(name));
}

// What the worker and the host really send, recorded by their own tests into
// tests/fixtures/recorded/ (those tests fail when the output's shape changes; TARVONI_RECORD_OUTPUT=1
// records it again). The page's tests of a seam feed it these, not hand-made values.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

export function recordedOutput<T = Record<string, unknown>>(name: string): T {
  return JSON.parse(readFileSync(resolve(__dirname, "../../tests/fixtures/recorded", `${name}.json`), "utf8")) as T;
}

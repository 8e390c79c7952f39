// What the real program sends, kept in tests/fixtures/recorded/<name>.json for the interface's
// tests, as the host's own tests keep theirs: a fresh run must still have the recorded shape (the
// same members, with the same kinds of values). TARVONI_RECORD_OUTPUT=1 writes the fresh output
// over the file instead.
import assert from "node:assert/strict";
import fs from "node:fs";

const kindOf = (value) => (value === null ? "null" : Array.isArray(value) ? "array" : typeof value);

// Every place where the two values differ in shape, as "<path>: <what>".
function shapeDifferences(recorded, real, at, out) {
  if (kindOf(recorded) !== kindOf(real)) {
    out.push(`${at}: recorded ${kindOf(recorded)}, now ${kindOf(real)}`);
    return out;
  }
  if (kindOf(recorded) === "object") {
    for (const key of Object.keys(recorded)) if (!(key in real)) out.push(`${at}.${key}: recorded, now missing`);
    for (const [key, value] of Object.entries(real)) {
      if (!(key in recorded)) out.push(`${at}.${key}: new, not recorded`);
      else shapeDifferences(recorded[key], value, `${at}.${key}`, out);
    }
  } else if (kindOf(recorded) === "array" && recorded.length > 0 && real.length > 0) {
    shapeDifferences(recorded[0], real[0], `${at}[0]`, out);
  }
  return out;
}

export function expectRecordedShape(real, name) {
  const file = new URL(`../fixtures/recorded/${name}.json`, import.meta.url);
  if (process.env.TARVONI_RECORD_OUTPUT === "1") {
    fs.writeFileSync(file, `${JSON.stringify(real, null, 2)}\n`);
    return;
  }
  const recorded = JSON.parse(fs.readFileSync(file, "utf8"));
  const differences = shapeDifferences(recorded, real, name, []);
  assert.deepEqual(
    differences,
    [],
    `the output differs from ${file.pathname} (the interface's tests read that file; record it again with TARVONI_RECORD_OUTPUT=1 and update the page)`,
  );
}

import { afterEach, describe, expect, it, vi } from "vitest";
import { CorrectionsStore, djb2Hex, jobSourceFingerprint, type CorrectionFields } from "../../common/corrections";

const FIELDS: CorrectionFields = {
  identity: { job_id: "job_1", job_label: "Talk", source_fingerprint: jobSourceFingerprint("Talk", "/m.json"), clip_index: 2 },
  type: "clip_boundary",
  range: { start: 10, end: 70 },
  automatic: { start: 10, end: 70 },
  corrected: { start: 12.5, end: 70 },
  algorithm_version: "smart-timing",
};

function store(): CorrectionsStore {
  let tick = 0;
  return new CorrectionsStore({
    now: () => new Date(Date.UTC(2025, 0, 2, 3, 4, 5, tick++)),
    suffix: () => "abc123",
  });
}

const stored = () => JSON.parse(window.localStorage.getItem("zedodavivir.corrections") ?? "null");

afterEach(() => vi.restoreAllMocks());

describe("corrections dataset", () => {
  it("hashes the source with djb2", () => {
    expect(djb2Hex("abc")).toBe("0b885c8b");
    expect(djb2Hex("")).toBe("00001505");
    expect(jobSourceFingerprint(undefined, null)).toBe(djb2Hex("|"));
  });

  it("builds records in field order, newest first, and keeps at most 500", () => {
    const corrections = store();
    expect(corrections.record(FIELDS)).toBe(true);
    const [first] = stored();
    expect(Object.keys(first)).toEqual([
      "schema_version",
      "id",
      "identity",
      "type",
      "range",
      "automatic",
      "corrected",
      "algorithm_version",
      "created_at",
      "updated_at",
      "opt_in_shared",
    ]);
    expect(first.id).toBe("corr-2025-01-02T03:04:05.000Z-abc123");
    expect(first.created_at).toBe(first.updated_at);
    expect(first.opt_in_shared).toBe(false);

    for (let i = 0; i < 500; i++) corrections.record({ ...FIELDS, evidence: `n${i}` });
    const list = stored();
    expect(list).toHaveLength(500);
    expect(list[0].evidence).toBe("n499");
    expect(list.some((entry: { evidence?: string }) => entry.evidence === undefined)).toBe(false);
  });

  it("starts a new list over a stored value that is not an array, and drops non-objects", () => {
    window.localStorage.setItem("zedodavivir.corrections", '{"broken":true}');
    const corrections = store();
    expect(corrections.list()).toEqual([]);
    window.localStorage.setItem("zedodavivir.corrections", '[1, "x", {"id":"old"}]');
    expect(corrections.list()).toEqual([{ id: "old" }]);
    corrections.record(FIELDS);
    expect(stored().map((entry: { id: string }) => entry.id)).toEqual(["corr-2025-01-02T03:04:05.000Z-abc123", "old"]);
  });

  it("keeps records in memory while storage is full and writes them in order once it has room", () => {
    const corrections = store();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(corrections.record({ ...FIELDS, evidence: "first" })).toBe(false);
    expect(corrections.record({ ...FIELDS, evidence: "second" })).toBe(false);
    expect(corrections.pendingCount()).toBe(2);
    expect(corrections.retryPending()).toBe(2);

    setItem.mockRestore();
    expect(corrections.retryPending()).toBe(0);
    expect(stored().map((entry: { evidence: string }) => entry.evidence)).toEqual(["second", "first"]);
  });

  it("marks only records made after the consent switch", () => {
    const corrections = store();
    corrections.record(FIELDS);
    expect(corrections.setSharedConsent(true)).toBe(true);
    expect(window.localStorage.getItem("zedodavivir.corrections.shared-consent")).toBe("true");
    corrections.record(FIELDS);
    expect(stored().map((entry: { opt_in_shared: boolean }) => entry.opt_in_shared)).toEqual([true, false]);
    window.localStorage.setItem("zedodavivir.corrections.shared-consent", "yes");
    expect(corrections.sharedConsent()).toBe(false);
  });

  it("exports the stored list as two-space JSON and deletes it with the waiting records", () => {
    const corrections = store();
    corrections.record({ ...FIELDS, evidence: "a" });
    corrections.record({ ...FIELDS, evidence: "b" });
    const text = corrections.exportText();
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
    expect(text.split("\n")[1]).toBe('  "schema_version": 1,');
    const parsed = JSON.parse(text);
    expect(Object.keys(parsed)).toEqual(["schema_version", "exported_at", "entries"]);
    expect(parsed.entries).toEqual(stored());

    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    corrections.record(FIELDS);
    corrections.clear();
    expect(corrections.pendingCount()).toBe(0);
    expect(window.localStorage.getItem("zedodavivir.corrections")).toBeNull();
  });
});

// The stream-map dialog's map: the percent fields' rule, the map a save sends (checked by the
// host's own rules through build/bin/tarvoni_stream_map_check), and the save handshake.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { normalizeDrawnBox, type Box } from "../../common/layoutMap";
import {
  boxWithField,
  buildStreamMap,
  fieldPercent,
  saveStreamMap,
  MAP_INVALID,
  MAP_NOT_CONFIRMED,
  MAP_OUTSIDE,
  MAP_STREAM_GONE,
} from "../../multistream/streamMap";

/** The host's verdict on each map: "ok" or its refusal text. */
function hostVerdicts(maps: unknown[]): string[] {
  const buildDir = resolve(process.env.TARVONI_BUILD_DIR ?? resolve(__dirname, "../../../build"));
  const tool = resolve(buildDir, "bin/tarvoni_stream_map_check");
  if (!existsSync(tool)) throw new Error(`${tool} is missing: build the host first (make build)`);
  const output = execFileSync(tool, { input: maps.map((map) => JSON.stringify(map)).join("\n") + "\n", encoding: "utf8" });
  return output.trimEnd().split("\n");
}

describe("the percent fields", () => {
  it.each([
    // [box, field, typed, result]
    [[0.1, 0.1, 0.25, 0.25], 0, "99", [0.97, 0.1, 0.03, 0.25]],
    [[0.1, 0.1, 0.25, 0.25], 2, "1", [0.1, 0.1, 0.03, 0.25]],
    [[0.5, 0.6, 0.25, 0.25], 3, "100", [0.5, 0.6, 0.25, 0.4]],
    [[0.5, 0.6, 0.25, 0.25], 1, "-5", [0.5, 0, 0.25, 0.25]],
    [null, 0, "10", [0.1, 0, 0.25, 0.25]],
    [[0.5, 0.6, 0.25, 0.25], 0, "", [0.5, 0.6, 0.25, 0.25]],
    [null, 3, " ", null],
  ] as const)("%j field %i typed %j gives %j", (box, field, typed, result) => {
    expect(boxWithField(box as Box | null, field, typed)).toEqual(result);
  });

  it("shows a box in percent with one decimal", () => {
    expect([0, 1, 2, 3].map((field) => fieldPercent([0.12345, 0, 0.5, 1], field as 0))).toEqual(["12.3", "0.0", "50.0", "100.0"]);
    expect(fieldPercent(null, 0)).toBe("");
  });
});

describe("the map a save sends", () => {
  const facecam = normalizeDrawnBox(0.9, 0.95, 0.62, 0.6) as Box;
  const edge = boxWithField(boxWithField([0.5, 0.5, 0.25, 0.25], 0, "100"), 1, "100") as Box;

  it("builds every outcome of the dialog as a map the host accepts", () => {
    const maps = [
      buildStreamMap(facecam, null, null, true), // guest and donation skipped
      buildStreamMap(facecam, [0, 0.7, 0.3, 0.3], null, true),
      buildStreamMap(facecam, [0, 0.7, 0.3, 0.3], [0.4, 0, 0.6, 0.2], false),
      buildStreamMap(edge, null, normalizeDrawnBox(-1, -1, 2, 2), false), // boxes at the frame's edges
      buildStreamMap([0.1, 0.1, 0.2, 0.2], null, [0.5, 0.5, 0.3, 0.3], true), // the drawn donation is dropped
    ];
    expect(maps.every((map) => typeof map === "object")).toBe(true);
    expect(maps[0]).toEqual({ version: 1, manual: true, mode: "stack", streamer: { box: facecam }, guests: { tiles: [] } });
    expect(maps[4]).not.toHaveProperty("donation_box");
    expect(hostVerdicts(maps)).toEqual(["ok", "ok", "ok", "ok", "ok"]);
  });

  it("a map without its guest list is refused by the host, which is why a skipped guest sends an empty one", () => {
    const [refused] = hostVerdicts([{ version: 1, manual: true, mode: "stack", streamer: { box: facecam } }]);
    expect(refused).toMatch(/^Peta Stream manual memerlukan kotak Facecam/);
  });

  it("stops a save without a facecam, without a donation box it needs, or with a box outside the frame", () => {
    expect(buildStreamMap(null, null, null, true)).toBe(MAP_OUTSIDE);
    expect(buildStreamMap(facecam, null, null, false)).toBe(MAP_OUTSIDE);
    expect(buildStreamMap([0.9, 0, 0.2, 0.5], null, null, true)).toBe(MAP_OUTSIDE);
  });
});

describe("saving a stream map", () => {
  afterEach(() => vi.useRealTimers());

  function harness(send: () => Promise<unknown> = () => Promise.resolve(null)) {
    const handlers = new Set<(event: Record<string, unknown>) => void>();
    const deps = {
      onManagerEvent: (handler: (event: Record<string, unknown>) => void) => {
        handlers.add(handler);
        return () => handlers.delete(handler);
      },
      send: vi.fn(send),
    };
    const emit = (event: Record<string, unknown>) => [...handlers].forEach((handler) => handler(event));
    return { deps, emit, handlers };
  }
  const map = buildStreamMap([0.7, 0.7, 0.3, 0.3], null, null, true);
  const confirmation = {
    type: "stream_update",
    stream_id: "s1",
    activity: "Peta Stream manual siap (Facecam)",
    manual_layout_map: map,
    layout_map_pending: false,
  };

  it("succeeds once the command answered and the manager confirmed this stream", async () => {
    const { deps, emit, handlers } = harness();
    let done = false;
    const saving = saveStreamMap("s1", map, deps).then(() => (done = true));
    await Promise.resolve();
    emit({ ...confirmation, stream_id: "other" });
    emit({ ...confirmation, layout_map_pending: true });
    await Promise.resolve();
    expect(done).toBe(false);
    emit(confirmation);
    await saving;
    expect(deps.send).toHaveBeenCalledWith("s1", map);
    expect(handlers.size).toBe(0);
  });

  it.each([
    [{ type: "manager_error", stream_id: "s1", action: "set_layout_map", message: "Frame tidak cocok." }, "Frame tidak cocok."],
    [{ type: "manager_error", stream_id: "s1", action: "set_layout_map" }, "Peta Stream gagal disimpan."],
    [{ type: "stream_removed", stream_id: "s1" }, MAP_STREAM_GONE],
  ])("fails on %j", async (event, message) => {
    const { deps, emit, handlers } = harness();
    const saving = saveStreamMap("s1", map, deps);
    emit(event);
    await expect(saving).rejects.toBe(message);
    expect(handlers.size).toBe(0);
  });

  it("fails after 10 s without a confirmation, and with the command's refusal", async () => {
    vi.useFakeTimers();
    const waiting = harness();
    const unconfirmed = saveStreamMap("s1", map, waiting.deps);
    const outcome = expect(unconfirmed).rejects.toBe(MAP_NOT_CONFIRMED);
    await vi.advanceTimersByTimeAsync(10_000);
    await outcome;
    vi.useRealTimers();
    const refused = harness(() => Promise.reject("Multi-Stream belum berjalan."));
    await expect(saveStreamMap("s1", map, refused.deps)).rejects.toBe("Multi-Stream belum berjalan.");
    expect(refused.handlers.size).toBe(0);
  });

  it("refuses an invalid map without sending it", async () => {
    const { deps } = harness();
    await expect(saveStreamMap("s1", { mode: "stack" }, deps)).rejects.toBe(MAP_INVALID);
    expect(deps.send).not.toHaveBeenCalled();
  });
});

// The multi-stream dashboard's rules: its formats, the stream error humaniser, and the header's
// monitoring, processing and budget figures.
import { describe, expect, it } from "vitest";
import {
  formatClock,
  formatDashboardBytes,
  formatTimeOfDay,
  humanizeStreamError,
  monitoringBadge,
  monitoringState,
  processingBadge,
  shortError,
  shownBudget,
} from "../../multistream/dashboard/dashboardRules";
import { INITIAL_VIEW, type HookQueueItem, type HookQueueView } from "../../multistream/hookQueueRules";
import type { StreamSession } from "../../multistream/sessions";

describe("formats", () => {
  it.each([
    [0, "0:00"],
    [-5, "0:00"],
    [59.9, "0:59"],
    [61, "1:01"],
    [3600, "1:00:00"],
    [3 * 3600 + 5 * 60 + 7.8, "3:05:07"],
  ])("clock of %s s is %s", (seconds, clock) => expect(formatClock(seconds)).toBe(clock));

  it.each([
    [512, "1 KB"],
    [1024 * 1024 * 1.6, "2 MB"],
    [1024 ** 3 * 1.25, "1.3 GB"],
  ])("%s bytes read %s", (bytes, text) => expect(formatDashboardBytes(bytes)).toBe(text));

  it("a time of day follows the page's locale", () => {
    const moment = new Date(2026, 0, 2, 13, 5, 9).getTime();
    expect(formatTimeOfDay(moment, "id-ID")).toBe("13.05.09");
    expect(formatTimeOfDay(moment, "en-US")).toBe("13:05:09");
    expect(formatTimeOfDay(null, "en-US")).toBe("—");
  });

  it("a queue error is cut past 140 characters", () => {
    expect(shortError("x".repeat(140))).toBe("x".repeat(140));
    expect(shortError("x".repeat(141))).toBe(`${"x".repeat(137)}…`);
  });
});

describe("stream errors", () => {
  it.each([
    ["ERROR: [youtube] abc: This live event will begin soon. HTTP Error 429: Too Many Requests", "YouTube membatasi permintaan (429)"],
    ["Sign in to confirm you're not a bot", "YouTube meminta verifikasi login"],
    ["read timed out", "Koneksi ke YouTube habis waktu"],
    ["  ", ""],
    [
      "ERROR: [twitch:stream] e2elive: The channel is offline ERROR: [twitch:stream] e2elive: The channel is offline",
      "The channel is offline",
    ],
    ["ERROR: [generic] Unable to download webpage ERROR: ffmpeg exited", "Unable to download webpage · ffmpeg exited"],
    [`ERROR: ${"a".repeat(130)}`, `${"a".repeat(117)}…`],
  ])("%j reads %j", (error, text) => expect(humanizeStreamError(error)).toBe(text));
});

const session = (stream_id: string, status: string, started_at?: number): StreamSession =>
  ({ stream_id, url: `https://twitch.tv/${stream_id}`, mode: "auto", status, highlights: 0, started_at }) as StreamSession;

const view = (items: Partial<HookQueueItem>[], fields: Partial<HookQueueView> = {}): HookQueueView => ({
  ...INITIAL_VIEW,
  ready: true,
  items: Object.fromEntries(items.map((item, i) => [String(i), { id: String(i), status: "QUEUED", ...item } as HookQueueItem])),
  ...fields,
});

describe("header", () => {
  it.each([
    ["no active stream", [session("a", "stopped")], { pausedAll: true, pausedStreams: [] }, ["○", "TIDAK ADA STREAM AKTIF"], false],
    [
      "two active, one paused",
      [session("a", "live"), session("b", "live")],
      { pausedAll: false, pausedStreams: ["a"] },
      ["●", "MONITORING AKTIF"],
      false,
    ],
    [
      "every active one paused",
      [session("a", "live"), session("b", "stopped")],
      { pausedAll: false, pausedStreams: ["a"] },
      ["❚❚", "MONITORING DIJEDA"],
      true,
    ],
    ["all paused", [session("a", "upcoming")], { pausedAll: true, pausedStreams: [] }, ["❚❚", "MONITORING DIJEDA"], true],
  ])("monitoring with %s", (_case, sessions, detection, badge, paused) => {
    const state = monitoringState(sessions, detection);
    expect(monitoringBadge(state)).toEqual(badge);
    expect(state.paused).toBe(paused);
  });

  it("the runtime starts at the earliest start of the active streams", () => {
    const state = monitoringState([session("a", "live", 300), session("b", "reconnecting", 200), session("c", "stopped", 100)], {
      pausedAll: false,
      pausedStreams: [],
    });
    expect(state.startedAt).toBe(200);
    expect(monitoringState([session("a", "live")], { pausedAll: false, pausedStreams: [] }).startedAt).toBeNull();
  });

  it.each([
    ["paused", view([{ status: "RENDERING" }], { paused: true }), ["❚❚", "PEMROSESAN DIJEDA"]],
    ["running", view([{ status: "QUEUED" }, { status: "CAPTIONS" }]), ["●", "MEMPROSES"]],
    ["waiting", view([{ status: "DETECTED" }, { status: "READY" }]), ["○", "MENUNGGU WORKER"]],
    ["idle", view([{ status: "READY" }]), ["○", "PEMROSESAN SIAGA"]],
  ])("processing %s", (_case, given, badge) => expect(processingBadge(given)).toEqual(badge));

  it("without the host's budget the running items count against the concurrency", () => {
    expect(shownBudget(view([{ status: "RENDERING" }, { status: "QUEUED" }], { concurrency: 3 }))).toEqual({
      capacity: 3,
      active: 1,
      multistream: 1,
      dashboard: 0,
      party: 0,
    });
    const budget = { capacity: 4, active: 2, multistream: 1, dashboard: 1, party: 0 };
    expect(shownBudget(view([], { budget }))).toBe(budget);
  });
});

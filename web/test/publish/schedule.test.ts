// Gap hours, schedule arithmetic, relative texts, and the stored queue as it comes back after a
// restart.
import { describe, expect, it } from "vitest";
import {
  loadScheduleConfig,
  normaliseGapHours,
  perDayText,
  relativeScheduleParts,
  relativeScheduleText,
  respreadAll,
  respreadSchedule,
  scheduleNewItem,
} from "../../publish/schedule";
import { restoreUploadQueue } from "../../publish/restore";
import { translateText } from "../../common/translator";
import { HOUR, NOW, iso, makeUpload } from "./helpers";

describe("gap hours", () => {
  it.each([
    [7.3, 7.5],
    [7.2, 7],
    [-2, 0],
    [60, 48],
    [0, 0],
    ["4", 4],
    ["abc", 3],
    [Number.NaN, 3],
    [Infinity, 3],
    [null, 3],
    [undefined, 3],
  ])("%s becomes %s", (value, hours) => {
    expect(normaliseGapHours(value)).toBe(hours);
  });

  it.each([
    [0, "langsung"],
    [1, "24"],
    [2, "12"],
    [3, "8"],
    [7.5, "3.2"],
    [48, "0.5"],
  ])("gap %s gives %s uploads a day", (gap, text) => {
    expect(perDayText(gap)).toBe(text);
  });

  it.each([
    ["stored schedule", { presetId: "agresif", custom: { youtube: 1, tiktok: 1, instagram: 1, facebook: 1, x: 1 } }, null, "agresif", 1],
    ["old gap matching a preset", null, 4, "seimbang", 4],
    ["old gap matching none", null, 5, "custom", 5],
    ["nothing stored", null, null, "custom", 3],
    ["stored schedule missing a platform", { presetId: "aman", custom: { youtube: 1 } }, 6, "aman", 6],
  ])("loads: %s", (_name, stored, oldGap, preset, youtubeCustom) => {
    if (stored) window.localStorage.setItem("zedodavivir.schedule-config", JSON.stringify(stored));
    if (oldGap !== null) window.localStorage.setItem("zedodavivir.upload-gap-hours", JSON.stringify(oldGap));
    const config = loadScheduleConfig();
    expect(config.presetId).toBe(preset);
    expect(config.custom.youtube).toBe(youtubeCustom);
    if (preset === "custom")
      expect(Object.values(config.custom)).toEqual([youtubeCustom, youtubeCustom, youtubeCustom, youtubeCustom, youtubeCustom]);
  });
});

describe("times of new items", () => {
  const queue = [
    makeUpload("tiktok", { accountId: "a", sendAt: iso(NOW + 5 * HOUR) }),
    makeUpload("tiktok", { accountId: "a", sendAt: iso(NOW + 9 * HOUR), status: "failed" }),
    makeUpload("tiktok", { accountId: "b", sendAt: iso(NOW + 20 * HOUR) }),
    makeUpload("youtube", { accountId: "a", publishAt: iso(NOW + 30 * HOUR), status: "completed" }),
  ];
  it.each([
    ["after the latest of the account", queue, "tiktok", 3, undefined, "a", NOW + 8 * HOUR],
    ["any account counts without one", queue, "tiktok", 3, undefined, undefined, NOW + 23 * HOUR],
    ["empty platform: now + gap", queue, "instagram", 2, undefined, "a", NOW + 2 * HOUR],
    ["completed items count", queue, "youtube", 4, undefined, "a", NOW + 34 * HOUR],
    ["a later anchor wins", [], "youtube", 4, iso(NOW + 50 * HOUR), "a", NOW + 54 * HOUR],
    ["an anchor in the past gives now + gap", [], "youtube", 4, iso(NOW - 50 * HOUR), "a", NOW + 4 * HOUR],
    ["an unreadable anchor counts as nothing", [], "youtube", 4, "morgen", "a", NOW + 4 * HOUR],
  ] as const)("%s", (_name, items, platform, gap, anchor, account, expected) => {
    expect(scheduleNewItem(items, platform, gap, NOW, anchor, account)).toBe(iso(expected));
  });

  it("gives no time with a gap of 0", () => {
    expect(scheduleNewItem(queue, "tiktok", 0, NOW, undefined, "a")).toBeUndefined();
  });

  it("re-spreads waiting items per account, anchored for the anchor's account only", () => {
    const items = [
      makeUpload("youtube", { id: "y1", accountId: "a", publishAt: iso(NOW + 99 * HOUR) }),
      makeUpload("youtube", { id: "y2", accountId: "b" }),
      makeUpload("youtube", { id: "y3", accountId: "a" }),
      makeUpload("youtube", { id: "y4", accountId: "a", status: "completed", publishAt: iso(NOW - HOUR) }),
      makeUpload("tiktok", { id: "t1", sendAt: iso(NOW + 99 * HOUR), missed: true }),
    ];
    const spread = respreadSchedule(items, "youtube", 2, NOW, iso(NOW + 10 * HOUR), "a");
    const at = (id: string) => spread.find((item) => item.id === id)!.publishAt;
    expect([at("y1"), at("y2"), at("y3"), at("y4")]).toEqual([
      iso(NOW + 12 * HOUR),
      iso(NOW + 2 * HOUR),
      iso(NOW + 14 * HOUR),
      iso(NOW - HOUR),
    ]);
    const only = respreadSchedule(items, "youtube", 2, NOW, iso(NOW + 10 * HOUR), "b", "b");
    expect(only.find((item) => item.id === "y1")!.publishAt).toBe(iso(NOW + 99 * HOUR));
    expect(only.find((item) => item.id === "y2")!.publishAt).toBe(iso(NOW + 12 * HOUR));
    const cleared = respreadAll(items, { presetId: "custom", custom: { youtube: 0, tiktok: 0, instagram: 3, facebook: 3, x: 3 } }, NOW);
    expect(cleared.find((item) => item.id === "t1")).toMatchObject({ missed: false });
    expect(cleared.find((item) => item.id === "t1")!.sendAt).toBeUndefined();
    expect(cleared.find((item) => item.id === "y1")!.publishAt).toBeUndefined();
  });
});

describe("relative schedule texts", () => {
  const MINUTE = 60_000;
  it.each([
    ["not a time", "kemarin", "jadwal tidak terbaca"],
    ["just passed", iso(NOW - MINUTE), "jatuh tempo"],
    ["due now", iso(NOW), "jatuh tempo"],
    ["minutes ago", iso(NOW - 5 * MINUTE), "terlewat 5 menit"],
    ["hours ago", iso(NOW - 150 * MINUTE), "terlewat 3 jam"],
    ["days ago", iso(NOW - 3 * 1440 * MINUTE), "terlewat 3 hari"],
    ["minutes ahead", iso(NOW + 45 * MINUTE), "45 menit lagi"],
    ["hours and minutes ahead", iso(NOW + 125 * MINUTE), "2 jam 5 menit lagi"],
    ["whole hours ahead", iso(NOW + 3 * HOUR), "3 jam lagi"],
    ["days ahead", iso(NOW + 60 * HOUR), "3 hari lagi"],
  ])("%s", (_name, time, text) => {
    expect(relativeScheduleText(time, NOW)).toBe(text);
    // Shown as separate texts, each figure apart from each phrase, so an English page shows
    // every phrase in English ("6 jam lagi" was left as it was).
    const parts = relativeScheduleParts(time, NOW);
    expect(parts.join("")).toBe(text);
    for (const part of parts.filter((piece) => /\p{L}/u.test(piece))) expect(translateText(part, "en")).not.toBe(part);
  });
});

describe("restore after restart", () => {
  it.each([
    ["not an array", { a: 1 }, 0],
    ["non-object entries are dropped", [1, "x", null, [], { id: "keep", platform: "x", status: "waiting" }], 1],
  ])("%s", (_name, stored, count) => {
    expect(restoreUploadQueue(stored, NOW).items).toHaveLength(count);
  });

  it.each([
    [
      "an interrupted YouTube upload waits again",
      { platform: "youtube", status: "uploading", progress: 40 },
      { status: "waiting", progress: 0, message: "Sesi sebelumnya terputus." },
      1,
    ],
    [
      "a TikTok publish with its id is polled again",
      { platform: "tiktok", status: "uploading", progress: 50, tiktokPublishId: "pub-1" },
      { status: "processing", progress: 92, message: "Melanjutkan pemeriksaan status TikTok." },
      0,
    ],
    [
      "a TikTok publish without an id waits again",
      { platform: "tiktok", status: "uploading", progress: 50 },
      { status: "waiting", progress: 0, message: "Sesi sebelumnya terputus." },
      1,
    ],
    ["a missed local send time", { platform: "instagram", status: "waiting", sendAt: iso(NOW - HOUR) }, { missed: true }, 0],
    ["a send time still ahead", { platform: "x", status: "waiting", sendAt: iso(NOW + HOUR) }, { missed: false }, 0],
    [
      "YouTube is never missed (YouTube keeps its own schedule)",
      { platform: "youtube", status: "waiting", publishAt: iso(NOW - HOUR), missed: false },
      { missed: false },
      0,
    ],
    [
      "old TikTok item gets its flags; commercial from a disclosure",
      { platform: "tiktok", status: "waiting", tiktokMode: "inbox", tiktokBrandContent: true },
      {
        tiktokMode: "direct",
        tiktokAllowComment: false,
        tiktokAllowDuet: false,
        tiktokAllowStitch: false,
        tiktokConsentGiven: false,
        tiktokCommercial: true,
      },
      0,
    ],
  ])("%s", (_name, stored, expected, interrupted) => {
    const restored = restoreUploadQueue([{ id: "one", missed: false, ...stored }], NOW);
    expect(restored.items[0]).toMatchObject(expected);
    expect(restored.interrupted).toBe(interrupted);
  });
});

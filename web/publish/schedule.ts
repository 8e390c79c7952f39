// The schedule model of the upload queue: gaps in hours per platform, the publish or send time
// of a new item, re-spreading waiting items after a change, and the relative texts of times.
import { STORAGE_KEYS, isPlainObject, readStored } from "../common/storage";
import { PLATFORMS, PRESETS, PRESET_IDS, type Gaps, type Platform, type ScheduleConfig, type UploadQueueItem } from "./types";

const HOUR = 3_600_000;
const MINUTE = 60_000;

/** A gap as a number of hours: rounded to the nearest half hour, within 0..48; not a number gives 3. */
export function normaliseGapHours(value: unknown): number {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(number)) return 3;
  return Math.min(48, Math.max(0, Math.round(number * 2) / 2));
}

/** The gap of a platform under a configuration. */
export function gapOf(config: ScheduleConfig, platform: Platform): number {
  const gaps = config.presetId === "custom" ? config.custom : PRESETS[config.presetId];
  return normaliseGapHours(gaps[platform]);
}

/** The item's time field: YouTube publishes natively, the others wait for a local send time. */
export function timeField(platform: Platform): "publishAt" | "sendAt" {
  return platform === "youtube" ? "publishAt" : "sendAt";
}

function parseTime(text: unknown): number | null {
  if (typeof text !== "string" || text === "") return null;
  const value = Date.parse(text);
  return Number.isFinite(value) ? value : null;
}

/**
 * The time of a new item of a platform: the later of now + gap and the latest time already given
 * to that platform (and account) + gap. Failed items do not count. No time with a gap of 0.
 */
export function scheduleNewItem(
  items: readonly UploadQueueItem[],
  platform: Platform,
  gap: unknown,
  now: number,
  anchor?: string | null,
  accountId?: string,
): string | undefined {
  const gapMs = normaliseGapHours(gap) * HOUR;
  if (gapMs === 0) return undefined;
  const field = timeField(platform);
  let latest = parseTime(anchor) ?? 0;
  for (const item of items) {
    if (item.platform !== platform || item.status === "failed") continue;
    if (accountId && item.accountId !== accountId) continue;
    const time = parseTime(item[field]);
    if (time !== null && time > latest) latest = time;
  }
  return new Date(Math.max(now + gapMs, latest + gapMs)).toISOString();
}

/**
 * Gives the waiting items of a platform new times, per account: the first item of an account at
 * base + gap, each next one a gap later. The base is now, or the anchor when it is later and
 * applies to that account.
 */
export function respreadSchedule(
  items: readonly UploadQueueItem[],
  platform: Platform,
  gap: unknown,
  now: number,
  anchor?: string | null,
  anchorAccountId?: string,
  onlyAccountId?: string,
): UploadQueueItem[] {
  const gapMs = normaliseGapHours(gap) * HOUR;
  const field = timeField(platform);
  const touched = (item: UploadQueueItem) =>
    item.platform === platform && item.status === "waiting" && (onlyAccountId === undefined || item.accountId === onlyAccountId);
  const last = new Map<string, number>();
  return items.map((item) => {
    if (!touched(item)) return item;
    const next = { ...item, missed: false };
    if (gapMs === 0) {
      delete next[field];
      return next;
    }
    const group = item.accountId || "";
    let previous = last.get(group);
    if (previous === undefined) {
      const anchored = anchor !== undefined && anchor !== null && (anchorAccountId === undefined || anchorAccountId === group);
      previous = anchored ? Math.max(now, parseTime(anchor) ?? 0) : now;
    }
    const time = previous + gapMs;
    last.set(group, time);
    next[field] = new Date(time).toISOString();
    return next;
  });
}

/** Re-spreads every platform with its own gap; the anchor applies to YouTube only. */
export function respreadAll(
  items: readonly UploadQueueItem[],
  config: ScheduleConfig,
  now: number,
  anchor?: string | null,
  anchorAccountId?: string,
): UploadQueueItem[] {
  let result = [...items];
  for (const platform of PLATFORMS) {
    result =
      platform === "youtube"
        ? respreadSchedule(result, platform, gapOf(config, platform), now, anchor, anchorAccountId)
        : respreadSchedule(result, platform, gapOf(config, platform), now);
  }
  return result;
}

/** The Indonesian text of a time relative to now. */
export function relativeScheduleText(time: unknown, now: number): string {
  return relativeScheduleParts(time, now).join("");
}

/**
 * The same text in parts: each figure and each fixed phrase a text of its own ("6", " ", "jam
 * lagi"), so the page shows them as separate texts its translator can put into English.
 */
export function relativeScheduleParts(time: unknown, now: number): string[] {
  const value = parseTime(time);
  if (value === null) return ["jadwal tidak terbaca"];
  const minutes = Math.round((value - now) / MINUTE);
  const figure = (count: number, unit: string) => [String(count), " ", unit];
  if (minutes <= 0) {
    const past = -minutes;
    if (past < 2) return ["jatuh tempo"];
    if (past < 60) return ["terlewat", " ", ...figure(past, "menit")];
    if (past < 1440) return ["terlewat", " ", ...figure(Math.round(past / 60), "jam")];
    return ["terlewat", " ", ...figure(Math.round(past / 1440), "hari")];
  }
  if (minutes < 60) return figure(minutes, "menit lagi");
  if (minutes < 1440) {
    const hours = Math.floor(minutes / 60);
    const rest = minutes % 60;
    return rest === 0 ? figure(hours, "jam lagi") : [...figure(hours, "jam"), " ", ...figure(rest, "menit lagi")];
  }
  return figure(Math.round(minutes / 1440), "hari lagi");
}

function isGaps(value: unknown): value is Gaps {
  return isPlainObject(value) && PLATFORMS.every((platform) => typeof value[platform] === "number" && Number.isFinite(value[platform]));
}

/**
 * The stored schedule, or one made from the older single gap: the preset whose YouTube gap
 * equals it, else a custom schedule with that gap everywhere.
 */
export function loadScheduleConfig(): ScheduleConfig {
  const stored = readStored<unknown>(STORAGE_KEYS.scheduleConfig, null, () => true);
  if (isPlainObject(stored) && PRESET_IDS.includes(stored.presetId as never) && isGaps(stored.custom)) {
    return { presetId: stored.presetId as ScheduleConfig["presetId"], custom: { ...stored.custom } };
  }
  const gap = normaliseGapHours(readStored<unknown>(STORAGE_KEYS.uploadGapHours, 3, () => true));
  for (const id of ["aman", "seimbang", "agresif"] as const) {
    if (PRESETS[id].youtube === gap) return { presetId: id, custom: { ...PRESETS[id] } };
  }
  return { presetId: "custom", custom: { youtube: gap, tiktok: gap, instagram: gap, facebook: gap, x: gap } };
}

/** "<gap> jam", or "tanpa jeda" for 0. */
export function gapText(gap: number): string {
  return gap === 0 ? "tanpa jeda" : `${gap} jam`;
}

/** Uploads per day for a gap: whole from 10 up, one decimal below, "langsung" for 0. */
export function perDayText(gap: number): string {
  if (gap === 0) return "langsung";
  const perDay = 24 / gap;
  return perDay >= 10 ? String(Math.round(perDay)) : String(Math.round(perDay * 10) / 10);
}

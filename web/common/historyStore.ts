// The jobs that ended on this computer (newest first, at most 50), kept in local storage, and the
// History page's rules: filter, day groups and time texts.
import { partsText, type TextParts } from "./textParts";
import { LIST_WRITE_DELAY, STORAGE_KEYS, isPlainObject, readStored, storeLater } from "./storage";
import type { HistoryRecord } from "./queue/workerEventTypes";

export type { HistoryRecord };

export const HISTORY_LIMIT = 50;

export type StatusFilter = "all" | "completed" | "failed";

export class HistoryStore {
  private records: HistoryRecord[];
  private readonly listeners = new Set<() => void>();

  constructor() {
    this.records = readStored<unknown[]>(STORAGE_KEYS.history, []).filter(isPlainObject) as unknown as HistoryRecord[];
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): HistoryRecord[] => this.records;

  private replace(records: HistoryRecord[]): void {
    this.records = records;
    for (const listener of [...this.listeners]) listener();
    storeLater(STORAGE_KEYS.history, () => this.records, LIST_WRITE_DELAY);
  }

  add(record: HistoryRecord): void {
    this.replace([record, ...this.records].slice(0, HISTORY_LIMIT));
  }

  remove(id: string): void {
    this.replace(this.records.filter((record) => record.id !== id));
  }

  clear(): void {
    this.replace([]);
  }

  update(id: string, patch: Partial<HistoryRecord>): void {
    this.replace(this.records.map((record) => (record.id === id ? { ...record, ...patch } : record)));
  }
}

let store: HistoryStore | null = null;

export function historyStore(): HistoryStore {
  store ??= new HistoryStore();
  return store;
}

export function resetHistoryStore(): void {
  store = null;
}

export function addHistoryRecord(record: HistoryRecord): void {
  historyStore().add(record);
}

/** Sorted newest first, filtered by status and by the search text (label or kind). */
export function visibleRecords(records: HistoryRecord[], search: string, status: StatusFilter): HistoryRecord[] {
  const needle = search.trim().toLowerCase();
  return [...records]
    .sort((a, b) =>
      String(b.finishedAt ?? "") > String(a.finishedAt ?? "") ? 1 : String(b.finishedAt ?? "") < String(a.finishedAt ?? "") ? -1 : 0,
    )
    .filter((record) => (status === "all" ? true : status === "completed" ? record.status === "completed" : record.status !== "completed"))
    .filter(
      (record) =>
        !needle ||
        String(record.label ?? "")
          .toLowerCase()
          .includes(needle) ||
        String(record.kind ?? "")
          .toLowerCase()
          .includes(needle),
    );
}

function readTime(iso: unknown): Date | null {
  if (typeof iso !== "string") return null;
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? null : date;
}

const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

function yesterdayOf(now: Date): Date {
  const day = new Date(now);
  day.setDate(day.getDate() - 1);
  return day;
}

export function dayLabel(iso: unknown, now: Date, locale: string): string {
  const date = readTime(iso);
  if (!date) return "Tanpa tanggal";
  if (sameDay(date, now)) return "Hari ini";
  if (sameDay(date, yesterdayOf(now))) return "Kemarin";
  return date.toLocaleDateString(locale, { weekday: "long", day: "numeric", month: "long", year: "numeric" });
}

/** Consecutive records of one day label. */
export function groupByDay(records: HistoryRecord[], now: Date, locale: string): { label: string; records: HistoryRecord[] }[] {
  const groups: { label: string; records: HistoryRecord[] }[] = [];
  for (const record of records) {
    const label = dayLabel(record.finishedAt, now, locale);
    const last = groups.at(-1);
    if (last && last.label === label) last.records.push(record);
    else groups.push({ label, records: [record] });
  }
  return groups;
}

/** The time text of a record as parts: its fixed words are text nodes of their own. */
export function timeParts(iso: unknown, now: Date, locale: string): TextParts {
  const date = readTime(iso);
  if (!date) return ["Waktu tidak tersedia"];
  const clock = date.toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit" });
  if (sameDay(date, now)) {
    const elapsed = now.getTime() - date.getTime();
    if (elapsed >= 0) {
      if (elapsed < 60_000) return ["Baru saja"];
      if (elapsed < 3_600_000) return [String(Math.floor(elapsed / 60_000)), " ", "menit lalu"];
      if (elapsed < 12 * 3_600_000) return [String(Math.max(1, Math.floor(elapsed / 3_600_000))), " ", "jam lalu", " · ", clock];
    }
    return ["Hari ini", " ", clock];
  }
  if (sameDay(date, yesterdayOf(now))) return ["Kemarin", " ", clock];
  return [`${date.toLocaleDateString(locale, { day: "numeric", month: "short", year: "numeric" })} ${clock}`];
}

export function timeText(iso: unknown, now: Date, locale: string): string {
  return partsText(timeParts(iso, now, locale));
}

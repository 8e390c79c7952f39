// Lenient readers of the loose fields of the records the host sends (party, candidate and
// multi-stream result records stay plain JSON).
export const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
export const num = (value: unknown, fallback = 0): number => (finite(value) ? value : fallback);
export const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);
export const asList = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
export const textList = (value: unknown): string[] => asList<unknown>(value).filter((entry): entry is string => typeof entry === "string");

/** Drops the optional fields whose value is undefined (records stay plain JSON). */
export function compact<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

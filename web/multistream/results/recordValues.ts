// Small readers and shapers shared by the result rules (records stay plain JSON).
export const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
export const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);
export const round1 = (value: number) => Math.round(value * 10) / 10;
export const round3 = (value: number) => Math.round(value * 1000) / 1000;

/** Drops the optional fields whose value is undefined (records stay plain JSON). */
export function compact<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

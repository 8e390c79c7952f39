// Lenient readers for the loose fields of party and candidate records.
export const asList = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
export const textList = (value: unknown): string[] => asList<unknown>(value).filter((entry): entry is string => typeof entry === "string");
export const num = (value: unknown, fallback = 0): number => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

// Readers of a worker event's loosely typed fields.

export function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function numberOr(value: unknown, fallback: number): number {
  const n = Number(value);
  return value !== undefined && value !== null && value !== "" && Number.isFinite(n) ? n : fallback;
}

export function isNumeric(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "" && Number.isFinite(Number(value));
}

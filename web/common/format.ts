// Number formats shared by the pages.

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

/** Byte sizes: from 1 GiB with one decimal and " GB", from 1 MiB whole " MB", else whole " KB". */
export function formatBytes(bytes: number): string {
  const value = Number.isFinite(bytes) ? Math.max(0, bytes) : 0;
  if (value >= GIB) return `${(value / GIB).toFixed(1)} GB`;
  if (value >= MIB) return `${Math.round(value / MIB)} MB`;
  return `${Math.round(value / KIB)} KB`;
}

/** An error value of the host (a message string for the program's commands) as text. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

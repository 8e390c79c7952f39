// Number formats shared by the pages.

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

/**
 * Byte sizes, the one format of every page: from 1 GiB with two decimals and " GB", from 1 MiB
 * with one decimal and " MB", else whole " KB".
 */
export function formatBytes(bytes: number): string {
  const value = Number.isFinite(bytes) ? Math.max(0, bytes) : 0;
  if (value >= GIB) return `${(value / GIB).toFixed(2)} GB`;
  if (value >= MIB) return `${(value / MIB).toFixed(1)} MB`;
  return `${(value / KIB).toFixed(0)} KB`;
}

/** Transfer speeds: from 1 MiB/s with one decimal and " MB/s", else whole " KB/s". */
export function formatSpeed(bytesPerSecond: number): string {
  const value = Number.isFinite(bytesPerSecond) ? bytesPerSecond : 0;
  if (value >= MIB) return `${(value / MIB).toFixed(1)} MB/s`;
  return `${(value / KIB).toFixed(0)} KB/s`;
}

/**
 * The text of a rejected command or a thrown value: a message string as it is, an error's
 * message, nothing for null or undefined, other values as JSON.
 */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error === undefined || error === null) return "";
  try {
    return typeof error === "object" ? JSON.stringify(error) : String(error);
  } catch {
    return String(error);
  }
}

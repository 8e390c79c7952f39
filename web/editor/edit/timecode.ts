// Time as the Edit Workspace shows and reads it: "m:ss.d" (or "h:mm:ss.d" from an hour on), and
// the time fields' input (plain seconds, or "m:s" / "h:m:s").

/**
 * The timecode of a time in seconds (negative counts as 0). The time is rounded to tenths before
 * it is split, so 1.96 s reads "0:02.0" and 59.96 s "1:00.0".
 */
export function formatTimecode(seconds: number): string {
  const tenths = Math.round(Math.max(0, Number.isFinite(seconds) ? seconds : 0) * 10);
  const whole = Math.floor(tenths / 10);
  const digit = tenths % 10;
  const secs = String(whole % 60).padStart(2, "0");
  if (whole >= 3600) {
    const hours = Math.floor(whole / 3600);
    const minutes = String(Math.floor((whole % 3600) / 60)).padStart(2, "0");
    return `${hours}:${minutes}:${secs}.${digit}`;
  }
  return `${Math.floor(whole / 60)}:${secs}.${digit}`;
}

const PLAIN_SECONDS = /^\d+(?:\.\d+)?$|^\.\d+$/;

/** Seconds from a time field's text, or null when it is not a time. */
export function parseTimeInput(text: string): number | null {
  const value = text.trim();
  if (PLAIN_SECONDS.test(value)) return Number(value);
  const parts = value.split(":");
  if (parts.length < 2 || parts.length > 3) return null;
  const numbers: number[] = [];
  for (const part of parts) {
    const piece = part.trim();
    if (piece === "") return null;
    const number = Number(piece);
    if (!Number.isFinite(number) || number < 0) return null;
    numbers.push(number);
  }
  return numbers.reduce((total, number) => total * 60 + number, 0);
}

/** A ruler label: "m:ss" (or "h:mm:ss" from an hour on), with tenths for steps below a second. */
export function formatRulerLabel(offset: number, step: number): string {
  const t = Math.max(0, offset);
  const whole = Math.floor(t + 1e-9);
  const secs = String(whole % 60).padStart(2, "0");
  const base =
    whole >= 3600
      ? `${Math.floor(whole / 3600)}:${String(Math.floor((whole % 3600) / 60)).padStart(2, "0")}:${secs}`
      : `${Math.floor(whole / 60)}:${secs}`;
  if (step >= 1) return base;
  return `${base}.${Math.min(9, Math.round((t - whole) * 10))}`;
}

// Small number helpers shared by the pages.

/** `value` held within [low, high]. */
export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/** `value` rounded to one decimal place. */
export const round1 = (value: number) => Math.round(value * 10) / 10;

/** `value` rounded to the millisecond (three decimal places). */
export const round3 = (value: number) => Math.round(value * 1000) / 1000;

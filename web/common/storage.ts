// The web view's local storage, shared by every window of the program. Keys are
// "zedodavivir." + a kebab-case name; values are JSON text. Storage that is missing, full or
// broken never stops the interface: reads fall back, writes are dropped.
import { useEffect } from "react";

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function hasShapeOf(value: unknown, fallback: unknown): boolean {
  if (Array.isArray(fallback)) return Array.isArray(value);
  if (fallback === null) return value === null || isPlainObject(value);
  if (typeof fallback === "object") return isPlainObject(value);
  return typeof value === typeof fallback;
}

/**
 * The stored value of a key, or the fallback when it is missing, unreadable, not JSON, or not
 * of the fallback's shape (or, with an acceptance test, when the test fails).
 */
export function readStored<T>(key: string, fallback: T, accept?: (value: unknown) => boolean): T {
  try {
    const value: unknown = JSON.parse(window.localStorage.getItem(key) ?? "");
    if (accept) return accept(value) ? (value as T) : fallback;
    return hasShapeOf(value, fallback) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

/** Writes a value's JSON text now; a failed write is ignored. */
export function storeNow(key: string, value: unknown): void {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Full or unavailable storage: the value stays in memory only.
  }
}

/**
 * Binds a piece of component state to a key: each change of key, value or delay schedules a
 * write after the delay, a further change cancels the pending one (a burst writes only the last
 * value), and closing the component cancels it.
 */
export function persistValue(key: string, value: unknown, delay = 250): void {
  useEffect(() => {
    const timer = window.setTimeout(() => storeNow(key, value), delay);
    return () => window.clearTimeout(timer);
  }, [key, value, delay]);
}

import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, renderHook } from "@testing-library/react";
import { useState } from "react";
import {
  LIST_WRITE_DELAY,
  STORAGE_KEYS,
  editorIdKey,
  editorLaunchKey,
  highlightDraftKey,
  usePersistedValue,
  readStored,
  readText,
  storeNow,
  storeText,
  trimDraftKey,
} from "../../common/storage";
import { LANGUAGE_KEY, lookup, readLanguage, useLanguage, useSharedLanguage } from "../../common/language";

afterEach(() => {
  vi.useRealTimers();
});

describe("readStored", () => {
  it.each([
    ["missing key", undefined, [], []],
    ["invalid JSON", "{oops", { a: 1 }, { a: 1 }],
    ["array for an array", "[1,2]", [], [1, 2]],
    ["object for an array", '{"a":1}', [], []],
    ["array for an object", "[1]", {}, {}],
    ["null for an object", "null", {}, {}],
    ["object for an object", '{"a":1}', {}, { a: 1 }],
    ["null for null", "null", null, null],
    ["object for null", '{"a":1}', null, { a: 1 }],
    ["array for null", "[1]", null, null],
    ["number for a number", "7", 3, 7],
    ["string for a number", '"7"', 3, 3],
    ["boolean written as text true", "true", false, true],
    ["plain text that is no JSON", "1", "x", "x"],
  ])("%s", (_name, stored, fallback, expected) => {
    if (stored !== undefined) window.localStorage.setItem("zedodavivir.test", stored);
    expect(readStored("zedodavivir.test", fallback)).toEqual(expected);
  });

  it("uses the acceptance test instead of the shape when given", () => {
    window.localStorage.setItem("zedodavivir.retention", "400");
    expect(readStored("zedodavivir.retention", 7, (v) => typeof v === "number" && v >= 1 && v <= 365)).toBe(7);
    window.localStorage.setItem("zedodavivir.retention", "30");
    expect(readStored("zedodavivir.retention", 7, (v) => typeof v === "number" && v >= 1 && v <= 365)).toBe(30);
  });

  it("falls back when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readStored("zedodavivir.queue", [])).toEqual([]);
    expect(readLanguage()).toBe("id");
  });
});

describe("usePersistedValue", () => {
  it("writes a burst of changes once, the delay after the last change", () => {
    vi.useFakeTimers();
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const { result } = renderHook(() => {
      const [value, setValue] = useState(0);
      usePersistedValue("zedodavivir.settings", { value }, 250);
      return setValue;
    });
    for (let i = 1; i <= 5; i++) {
      act(() => result.current(i));
      act(() => vi.advanceTimersByTime(40));
    }
    act(() => vi.advanceTimersByTime(209));
    expect(setItem).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(setItem.mock.calls).toEqual([["zedodavivir.settings", '{"value":5}']]);
  });

  it("drops the pending write when the component closes, and ignores a failing write", () => {
    vi.useFakeTimers();
    const first = renderHook(() => usePersistedValue("zedodavivir.language", "en"));
    first.unmount();
    act(() => vi.advanceTimersByTime(1000));
    expect(window.localStorage.getItem("zedodavivir.language")).toBeNull();

    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    renderHook(() => usePersistedValue("zedodavivir.language", "en"));
    expect(() => act(() => vi.advanceTimersByTime(250))).not.toThrow();
  });
});

describe("language", () => {
  it.each([
    ['"en"', "en"],
    ['"id"', "id"],
    ['"fr"', "id"],
    ["en", "id"], // not JSON text
    ['["en"]', "id"],
    [null, "id"],
  ])("stored %s reads as %s", (stored, expected) => {
    if (stored !== null) window.localStorage.setItem("zedodavivir.language", stored);
    expect(readLanguage()).toBe(expected);
  });

  it("looks keys up with every placeholder replaced; a missing key gives no text", () => {
    expect(lookup("id", "disk.free", { size: "12 GB" })).toBe("12 GB kosong");
    expect(lookup("en", "disk.free", { size: "12 GB" })).toBe("12 GB free");
    expect(lookup("en", "no.such.key")).toBe("");
  });

  // Two windows share the stored language. `anotherWindowStores` is what this window sees of the
  // other's write: the value at once, the storage event once it is delivered.
  const stored = () => window.localStorage.getItem(LANGUAGE_KEY);
  const anotherWindowStores = (language: "id" | "en", { tell = true } = {}) => {
    window.localStorage.setItem(LANGUAGE_KEY, JSON.stringify(language));
    if (tell) act(() => void window.dispatchEvent(new StorageEvent("storage", { key: LANGUAGE_KEY })));
  };

  it("follows what another window stores and never writes it back, so a later change there stands", () => {
    vi.useFakeTimers();
    window.localStorage.setItem(LANGUAGE_KEY, '"en"');
    const { result } = renderHook(() => useSharedLanguage("en"));
    act(() => void vi.advanceTimersByTime(1000));
    expect(stored()).toBe('"en"');

    anotherWindowStores("id");
    expect(result.current[0]).toBe("id");
    // The other window changes again; its event has not arrived when this window's write was due.
    act(() => void vi.advanceTimersByTime(100));
    anotherWindowStores("en", { tell: false });
    act(() => void vi.advanceTimersByTime(1000));
    expect(stored()).toBe('"en"');
  });

  it("stores this window's choice the delay after the last of a burst, a language it followed before included", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useSharedLanguage("id"));
    anotherWindowStores("en");
    act(() => result.current[1]("id"));
    act(() => void vi.advanceTimersByTime(100));
    act(() => result.current[1]("en"));
    act(() => void vi.advanceTimersByTime(249));
    expect(stored()).toBe('"en"'); // the other window's write, not yet this one's
    window.localStorage.removeItem(LANGUAGE_KEY);
    act(() => void vi.advanceTimersByTime(1));
    expect(stored()).toBe('"en"');
    expect(result.current[0]).toBe("en");
  });

  it("refuses to be asked outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Probe() {
      useLanguage();
      return null;
    }
    expect(() => render(<Probe />)).toThrow("LanguageProvider belum tersedia.");
  });
});

describe("direct writes and keys", () => {
  it("report whether the storage took the value, and never throw", () => {
    expect(storeNow("zedodavivir.retention", 30)).toBe(true);
    expect(window.localStorage.getItem("zedodavivir.retention")).toBe("30");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(storeNow("zedodavivir.retention", 31)).toBe(false);
    expect(storeText("zedodavivir.tutorial-completed", "true")).toBe(false);
    expect(readText("zedodavivir.migration.adaptive-analysis")).toBeNull();
  });

  it("builds per-object keys with their separators", () => {
    expect(trimDraftKey("job_1:3")).toBe("zedodavivir.trim-draft.job_1:3");
    expect(editorLaunchKey("abc")).toBe("zedodavivir.editor-launch:abc");
    expect(editorIdKey("clip", "job 1:2")).toBe("zedodavivir.editor-id:clip:job%201%3A2");
    expect(highlightDraftKey("")).toBe("zedodavivir.highlight-draft:unknown");
    for (const key of Object.values(STORAGE_KEYS)) expect(key).toMatch(/^zedodavivir\.[a-z0-9-]+(\.[a-z0-9-]+)?$/);
  });

  it("writes a large list 400 ms after its last change", () => {
    vi.useFakeTimers();
    const { rerender } = renderHook(({ queue }) => usePersistedValue(STORAGE_KEYS.queue, queue, LIST_WRITE_DELAY), {
      initialProps: { queue: [1] },
    });
    act(() => vi.advanceTimersByTime(300));
    rerender({ queue: [1, 2] });
    act(() => vi.advanceTimersByTime(399));
    expect(window.localStorage.getItem("zedodavivir.queue")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(window.localStorage.getItem("zedodavivir.queue")).toBe("[1,2]");
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { AppRoot } from "../app/AppRoot";
import { resetDashboardRuntime } from "../common/queue/dashboardRuntime";

afterEach(() => {
  vi.useRealTimers();
  resetDashboardRuntime();
});

describe("AppRoot", () => {
  it("shows the main window's frame when there is no editor id", () => {
    render(<AppRoot initialLanguage="id" editorId="" />);
    expect(document.querySelector(".app-root .app-sidebar")).not.toBeNull();
    expect(screen.getByAltText("Tarvoni")).toBeTruthy();
    expect(screen.getByRole("heading", { level: 2, name: "Tambahkan sumber" })).toBeTruthy();
    expect(screen.queryByText("Edit Workspace tidak siap")).toBeNull();
  });

  it("shows the Edit Workspace root for an editor id, outside the main window's look", () => {
    render(<AppRoot initialLanguage="id" editorId="01234567-89ab-cdef-0123-456789abcdef" />);
    // Without its launch record the window says so, with a way to close it.
    expect(screen.getByText("Edit Workspace tidak siap")).toBeTruthy();
    expect(screen.getByText("Data editor tidak ditemukan. Buka editor dari kartu klip lagi.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Tutup" })).toBeTruthy();
    expect(document.querySelector(".app-root")).toBeNull();
  });

  it("sets the page language and stores it 250 ms after the start", () => {
    vi.useFakeTimers();
    render(<AppRoot initialLanguage="en" editorId="" />);
    expect(document.documentElement.lang).toBe("en");
    act(() => vi.advanceTimersByTime(249));
    expect(window.localStorage.getItem("zedodavivir.language")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(window.localStorage.getItem("zedodavivir.language")).toBe('"en"');
  });
});

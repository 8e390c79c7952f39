import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { SplashApp } from "../../splash/SplashApp";
import { installFakeHost, Refusal } from "../fakeHost";

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

// The window tests run without the start-up check.
function checkOff() {
  localStorage.setItem("zedodavivir.update-check", "false");
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe("SplashApp", () => {
  it("reveals the main window after 450 ms and closes itself", async () => {
    vi.useFakeTimers();
    checkOff();
    const host = installFakeHost({ label: "splash", windows: ["main", "splash"] });
    render(<SplashApp />);
    expect(screen.getByText("Membuka Tarvoni...")).toBeTruthy();
    expect(screen.getByLabelText("Tarvoni sedang dibuka")).toBeTruthy();

    await advance(449);
    expect(host.calls).toEqual([]);
    await advance(1);
    expect(host.calls).toEqual([
      { command: "plugin:window|get_all_windows", args: {} },
      { command: "plugin:window|maximize", args: { label: "main" } },
      { command: "plugin:window|show", args: { label: "main" } },
      { command: "plugin:window|close", args: { label: "splash" } },
    ]);
  });

  it("shows the error when the main window is missing, and continues on Lanjutkan", async () => {
    vi.useFakeTimers();
    checkOff();
    const host = installFakeHost({ label: "splash", windows: ["splash"] });
    render(<SplashApp />);
    await advance(450);
    expect(screen.getByText("Tarvoni belum dapat melanjutkan.")).toBeTruthy();
    expect(screen.getByText("Window utama tidak tersedia.")).toBeTruthy();
    expect(host.commandNames()).toEqual(["plugin:window|get_all_windows"]);

    host.windows = ["main", "splash"];
    fireEvent.click(screen.getByRole("button", { name: "Lanjutkan" }));
    await advance(0);
    expect(host.commandNames().slice(1)).toEqual([
      "plugin:window|get_all_windows",
      "plugin:window|maximize",
      "plugin:window|show",
      "plugin:window|close",
    ]);
  });

  it("starts with the keyboard in the window: on the card while it opens, on the first action of a failure", async () => {
    vi.useFakeTimers();
    checkOff();
    installFakeHost({ label: "splash", windows: ["splash"] });
    render(<SplashApp />);
    expect(document.activeElement).toBe(screen.getByLabelText("Tarvoni sedang dibuka"));
    await advance(450);
    expect(screen.getByText("Tarvoni belum dapat melanjutkan.")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Lanjutkan" }));
  });

  it("shows a refused window operation's message", async () => {
    vi.useFakeTimers();
    checkOff();
    installFakeHost({ label: "splash", answers: { "plugin:window|show": new Refusal("window.show not allowed") } });
    render(<SplashApp />);
    await advance(450);
    expect(screen.getByText("window.show not allowed")).toBeTruthy();
  });

  it("Cancel closes the main window, then itself", async () => {
    checkOff();
    const host = installFakeHost({ label: "splash" });
    render(<SplashApp />);
    fireEvent.click(screen.getByRole("button", { name: "Batal" }));
    await act(async () => {});
    expect(host.calls.slice(0, 3)).toEqual([
      { command: "plugin:window|get_all_windows", args: {} },
      { command: "plugin:window|close", args: { label: "main" } },
      { command: "plugin:window|close", args: { label: "splash" } },
    ]);
  });
});

describe("splash motion", () => {
  // Endless motion keeps the web view drawing every frame for as long as the splash is open.
  it("moves only while it works: still once it waits for the user", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const host = installFakeHost({ label: "splash" });
    host.answer("check_for_updates", () => new Promise((resolve) => (answer = resolve)));
    render(<SplashApp />);
    const card = screen.getByLabelText("Tarvoni sedang dibuka");
    expect(card.className).toContain("splash-card-busy");
    await act(async () => answer(new Refusal("Pemeriksaan update gagal: Could not resolve host")));
    expect(screen.getByText("Tarvoni belum dapat melanjutkan.")).toBeTruthy();
    expect(card.className).not.toContain("splash-card-busy");
  });

  it("declares endless animations only for the working states", () => {
    const css = readFileSync(resolve(__dirname, "../../splash/splash.css"), "utf8");
    const rules = [...css.replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/([^{}]+)\{([^{}]*)\}/g)];
    const endless = rules.filter(([, , body]) => /animation[^;]*infinite/.test(body)).map(([, selector]) => selector.trim());
    expect(endless.length).toBeGreaterThan(0);
    for (const selector of endless) expect(selector).toMatch(/splash-card-busy|splash-progress-moving/);
  });
});

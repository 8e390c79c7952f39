// The splash in the stored interface language. Its script registers only its own phrase table,
// not the main window's, so each test loads the splash afresh: the translator then knows exactly
// what it knows in the splash window, and a text only the main window's tables hold shows up here
// as Indonesian.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { updateCheckResult } from "../updates/updateCheckResult";
import { holdsIndonesian } from "../common/sourceMessages";

type Language = "id" | "en";

async function freshSplash(language: Language) {
  localStorage.setItem("zedodavivir.language", JSON.stringify(language));
  vi.resetModules();
  const { SplashApp } = await import("../../splash/SplashApp");
  const { installFakeHost, Refusal } = await import("../fakeHost");
  return { SplashApp, installFakeHost, Refusal };
}

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// Every text and translated attribute on the page, except what is kept as written on purpose.
function pageTexts(): string[] {
  const texts: string[] = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.parentElement?.closest('[translate="no"]') && node.textContent?.trim()) texts.push(node.textContent);
  }
  for (const element of document.body.querySelectorAll("[aria-label], [alt]"))
    texts.push(element.getAttribute("aria-label") ?? element.getAttribute("alt") ?? "");
  return texts;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe.each<Language>(["en", "id"])("the splash with the stored language %s", (language) => {
  // The text in the language under test: the English form, or the Indonesian as written.
  const say = (indonesian: string, english: string) => (language === "en" ? english : indonesian);

  // In English nothing Indonesian may be left, wherever the walk stops.
  function expectLanguageKept() {
    expect(document.documentElement.lang).toBe(language);
    if (language === "en") expect(pageTexts().filter(holdsIndonesian)).toEqual([]);
  }

  it("offers a required release, downloads it and shows the failed download", async () => {
    const { SplashApp, installFakeHost } = await freshSplash(language);
    let failDownload: (value: unknown) => void = () => undefined;
    installFakeHost({
      label: "splash",
      answers: {
        check_for_updates: updateCheckResult({ mandatory: true }),
        download_update: () => new Promise((_, reject) => (failDownload = reject)),
      },
    });
    render(<SplashApp />);
    expect(screen.getByLabelText(say("Tarvoni sedang dibuka", "Tarvoni is opening"))).toBeTruthy();
    expect(screen.getByText(say("Memeriksa pembaruan...", "Checking for updates..."))).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: say("Memeriksa pembaruan", "Checking for updates") })).toBeTruthy();
    expect(screen.getByRole("button", { name: say("Batal", "Cancel") })).toBeTruthy();
    expectLanguageKept();

    await settle();
    expect(screen.getByText(say("Pembaruan tersedia", "Update available"))).toBeTruthy();
    expect(screen.getByRole("heading").textContent).toBe(say("Versi 2.1.0", "Version 2.1.0"));
    expect(screen.getByText(say("Terpasang 2.0.3 · 4 MB", "Installed 2.0.3 · 4 MB"))).toBeTruthy();
    expect(
      screen.getByText(
        say(
          "Pembaruan ini wajib. Aplikasi akan restart setelah update.",
          "This update is required. The app will restart after the update.",
        ),
      ),
    ).toBeTruthy();
    expectLanguageKept();

    fireEvent.click(screen.getByRole("button", { name: say("Update Sekarang", "Update Now") }));
    await settle();
    expect(screen.getByText(say("Menyiapkan pembaruan...", "Preparing the update..."))).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: say("Mengunduh pembaruan", "Downloading the update") })).toBeTruthy();
    expectLanguageKept();

    await act(async () => failDownload("HTTP 503 Service Unavailable"));
    await settle();
    expect(screen.getByText(say("Pembaruan gagal.", "The update failed."))).toBeTruthy();
    expect(screen.getByRole("button", { name: say("Coba Lagi", "Try Again") })).toBeTruthy();
    expectLanguageKept();
  });

  it("offers a release that can wait, and shows the install", async () => {
    const { SplashApp, installFakeHost } = await freshSplash(language);
    installFakeHost({
      label: "splash",
      answers: {
        check_for_updates: updateCheckResult(),
        download_update: { version: "2.1.0", staging_path: "/data/updates/2.1.0", files: [], size_bytes: 1 },
        apply_update: () => new Promise(() => undefined),
      },
    });
    render(<SplashApp />);
    await settle();
    expect(screen.getByText(say("Aplikasi akan restart setelah update.", "The app will restart after the update."))).toBeTruthy();
    expect(screen.getByRole("button", { name: say("Nanti", "Later") })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: say("Update Sekarang", "Update Now") }));
    await settle();
    expect(screen.getByText(say("Memasang pembaruan...", "Installing the update..."))).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: say("Memasang pembaruan", "Installing the update") })).toBeTruthy();
    expectLanguageKept();
  });

  it("opens the main window, and says so when it is missing", async () => {
    localStorage.setItem("zedodavivir.update-check", "false");
    const { SplashApp, installFakeHost } = await freshSplash(language);
    installFakeHost({ label: "splash", windows: ["splash"] });
    render(<SplashApp />);
    expect(screen.getByText(say("Membuka Tarvoni...", "Opening Tarvoni..."))).toBeTruthy();
    expectLanguageKept();

    await settle(450);
    expect(screen.getByText(say("Tarvoni belum dapat melanjutkan.", "Tarvoni cannot continue yet."))).toBeTruthy();
    expect(screen.getByText(say("Window utama tidak tersedia.", "The main window is not available."))).toBeTruthy();
    // On to the main window, not the Dashboard queue's "Resume".
    expect(screen.getByRole("button", { name: say("Lanjutkan", "Continue") })).toBeTruthy();
    expectLanguageKept();
  });

  it("asks to try later after a check that failed without a word", async () => {
    const { SplashApp, installFakeHost, Refusal } = await freshSplash(language);
    installFakeHost({ label: "splash", answers: { check_for_updates: new Refusal("") } });
    render(<SplashApp />);
    await settle();
    expect(screen.getByText(say("Coba lagi nanti.", "Try again later."))).toBeTruthy();
    expectLanguageKept();
  });
});

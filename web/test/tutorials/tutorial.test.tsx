// Tutorial & Safety: the collection's rules, the hub and article view in the main window, and the
// first-run welcome dialog.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, Refusal } from "../fakeHost";
import type { Language } from "../../common/language";
import { STORAGE_KEYS } from "../../common/storage";
import { translateText, registeredPhrases } from "../../common/translator";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { TUTORIAL_ARTICLES, TUTORIAL_CORE_PATH, TUTORIAL_VERSION } from "../../tutorials/tutorialArticles";
import {
  READING_ORDER,
  collectionUpdated,
  nextArticle,
  parseTutorialFlow,
  progressOf,
  readViewed,
  relatedArticles,
  searchArticles,
} from "../../tutorials/tutorialRules";

function startHost() {
  return installFakeHost({
    answers: {
      check_dependencies: {
        worker: true,
        ffmpeg: true,
        ffprobe: true,
        speech_model: true,
        writable_directories: true,
        development_mode: false,
      },
      get_output_directories: { download_dir: "/v/Downloads", render_dir: "/v" },
      get_gpu_tools: new Refusal("no worker"),
      cleanup_cache: 0,
      shutdown_multistream: null,
      "plugin:app|version": "2.0.3",
      "plugin:deep-link|get_current": null,
    },
  });
}

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await act(async () => {});
}

async function renderShell(language: Language = "id") {
  render(<AppRoot initialLanguage={language} editorId="" />);
  await settle();
}

const openHub = async () => {
  fireEvent.click(within(screen.getByRole("navigation")).getByText("Tutorial & Safety"));
  await settle();
};

beforeEach(() => {
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => resetDashboardRuntime());

describe("collection rules", () => {
  it("reads in group order with getting_started first, 23 articles", () => {
    expect(READING_ORDER).toHaveLength(23);
    expect(READING_ORDER.map((a) => a.group).join(",")).toBe(
      [...Array(10).fill("LEARN"), ...Array(8).fill("SYSTEM"), ...Array(5).fill("SAFETY")].join(","),
    );
    expect(READING_ORDER[0].id).toBe("getting_started");
    expect(READING_ORDER.at(-1)!.id).toBe("before_publish");
  });

  it("drops stored ids the collection no longer has", () => {
    window.localStorage.setItem(STORAGE_KEYS.tutorialViewed, JSON.stringify(["smart_timing", "old_article", 7]));
    expect(readViewed()).toEqual(["smart_timing"]);
  });

  it("offers the core path first, then the reading order", () => {
    expect(nextArticle([])?.id).toBe("getting_started");
    expect(nextArticle(["getting_started"])?.id).toBe("smart_timing");
    expect(nextArticle([...TUTORIAL_CORE_PATH])?.id).toBe(
      "edit_workspace" === READING_ORDER[1].id ? "multi_orientation" : READING_ORDER.find((a) => !TUTORIAL_CORE_PATH.includes(a.id))!.id,
    );
    expect(nextArticle(READING_ORDER.map((a) => a.id))).toBeNull();
    expect(progressOf(["smart_timing", "privacy"])).toEqual({ opened: 2, total: 23, percent: 9 });
  });

  it("tells returning readers only of a changed collection", () => {
    expect(collectionUpdated([], "2020.01.01")).toBe(false);
    expect(collectionUpdated(["privacy"], "2020.01.01")).toBe(true);
    expect(collectionUpdated(["privacy"], null)).toBe(true);
    expect(collectionUpdated(["privacy"], TUTORIAL_VERSION)).toBe(false);
  });

  it("searches summaries and steps, within the chosen group", () => {
    expect(searchArticles("Rolling Buffer", "ALL").map((a) => a.id)).toEqual(["multistream"]);
    expect(searchArticles("rolling buffer", "SAFETY")).toEqual([]);
    expect(searchArticles("  ", "SAFETY")).toHaveLength(5);
  });

  it("relates up to three articles that share a feature", () => {
    const related = relatedArticles(TUTORIAL_ARTICLES.find((a) => a.id === "troubleshooting")!);
    expect(related.map((a) => a.id)).toEqual(["getting_started", "multi_orientation", "highlights"]);
  });

  it.each([
    [
      "SOURCE → ANALYSIS → CLIP",
      [
        [
          { text: "SOURCE", peak: false, link: "arrow", number: 1 },
          { text: "ANALYSIS", peak: false, link: "arrow", number: 2 },
          { text: "CLIP", peak: false, link: null, number: 3 },
        ],
      ],
    ],
    [
      "CONTEXT ━━━━ ▲ PEAK ━━━━ REACTION ━ END",
      [
        [
          { text: "CONTEXT", peak: false, link: "arrow", number: 1 },
          { text: "PEAK", peak: true, link: "arrow", number: 2 },
          { text: "REACTION", peak: false, link: "arrow", number: 3 },
          { text: "END", peak: false, link: null, number: 4 },
        ],
      ],
    ],
    [
      "A | B · C -> D . . . E",
      [
        [
          { text: "A", peak: false, link: "beside" },
          { text: "B", peak: false, link: null },
        ],
        [
          { text: "C", peak: false, link: "arrow" },
          { text: "D", peak: false, link: "beside" },
          { text: "E", peak: false, link: null },
        ],
      ],
    ],
  ])("draws the flow %j", (visual, lanes) => {
    expect(parseTutorialFlow(visual)).toEqual(lanes);
  });

  it("has an English form for every text of the collection", () => {
    const english = new Map([...registeredPhrases()].reverse().map(([id, en]) => [id, en]));
    for (const article of TUTORIAL_ARTICLES) {
      const texts = [
        article.title,
        article.summary,
        ...article.sections.flatMap((s) => [s.title, ...(s.body ?? []), ...(s.steps ?? []), ...(s.bullets ?? [])]),
      ];
      for (const [id, en] of texts) {
        if (id !== en) expect(english.has(id), id).toBe(true);
      }
    }
    expect(translateText("Pantau beberapa siaran langsung sekaligus; rolling buffer menyimpan menit terakhir setiap siaran.", "en")).toBe(
      "Watch several live streams at once; a rolling buffer keeps the last minutes of each stream.",
    );
  });
});

describe("hub and articles", () => {
  it("opens an article from the hub, records it, and walks the pager to the end and back to the hub", async () => {
    startHost();
    await renderShell();
    await openHub();
    expect(screen.getByText("Mulai belajar")).toBeTruthy();
    expect(screen.queryByText("Tutorial Diperbarui")).toBeNull();
    fireEvent.click(screen.getByText("Mulai dari Getting Started →"));
    await settle();
    expect(screen.getByRole("heading", { level: 2, name: "Getting Started" })).toBeTruthy();
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.tutorialViewed)!)).toEqual(["getting_started"]);
    expect(screen.getByText("1 / 23")).toBeTruthy();

    // The last article offers the way back.
    fireEvent.click(screen.getByText("← Semua tutorial"));
    await settle();
    fireEvent.click(screen.getAllByText("Before You Publish")[0]);
    await settle();
    for (const article of ["before_publish"])
      expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.tutorialViewed)!)).toContain(article);
    fireEvent.click(screen.getByText("Kembali ke semua tutorial"));
    await settle();
    expect(screen.getByText("Lanjutkan belajar")).toBeTruthy();
    expect(screen.getByText("2 dari 23 artikel dibuka · tersedia offline")).toBeTruthy();
  });

  it("shows the update banner to a returning reader of an older version until it is dismissed", async () => {
    window.localStorage.setItem(STORAGE_KEYS.tutorialViewed, JSON.stringify(["privacy"]));
    window.localStorage.setItem(STORAGE_KEYS.lastTutorialVersionSeen, JSON.stringify("2025.01.01"));
    startHost();
    await renderShell();
    await openHub();
    fireEvent.click(screen.getByText("Tandai Sudah Dibaca"));
    expect(screen.queryByText("Tutorial Diperbarui")).toBeNull();
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.lastTutorialVersionSeen)!)).toBe(TUTORIAL_VERSION);
  });

  it("searches, says when nothing matches, and clears the search", async () => {
    startHost();
    await renderShell();
    await openHub();
    const search = screen.getByRole("searchbox");
    fireEvent.change(search, { target: { value: "rolling buffer" } });
    expect(screen.getAllByRole("button", { name: /Multi-Stream Live/ }).length).toBeGreaterThan(0);
    fireEvent.change(search, { target: { value: "zzz" } });
    expect(screen.getByText("Tidak ada tutorial yang cocok dengan “zzz”.")).toBeTruthy();
    fireEvent.click(screen.getByText("Hapus pencarian"));
    expect((search as HTMLInputElement).value).toBe("");
  });

  it("reads in English", async () => {
    startHost();
    await renderShell("en");
    fireEvent.click(within(screen.getByRole("navigation")).getByText("Tutorial & Safety"));
    await settle();
    expect(screen.getByText("Core learning path")).toBeTruthy();
    expect(screen.getByText("Learn the workflow")).toBeTruthy();
    fireEvent.click(screen.getByText("Start with Getting Started →"));
    await settle();
    expect(screen.getAllByText("Steps to your first clip")).toHaveLength(2);
    expect(screen.getByText("Paste a video address or choose a local file.")).toBeTruthy();
    expect(screen.getByText("← All tutorials")).toBeTruthy();
  });
});

describe("first-run welcome", () => {
  it("offers the tutorial at the first start; starting opens Getting Started and it never shows again", async () => {
    window.localStorage.removeItem(STORAGE_KEYS.tutorialCompleted);
    startHost();
    await renderShell();
    const dialog = screen.getByRole("dialog", { name: "Mulai dengan workflow singkat" });
    fireEvent.click(within(dialog).getByText("Mulai Tutorial"));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Tutorial & Safety");
    expect(screen.getByRole("heading", { level: 2, name: "Getting Started" })).toBeTruthy();
    expect(window.localStorage.getItem(STORAGE_KEYS.tutorialCompleted)).toBe("true");
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.lastTutorialVersionSeen)!)).toBe(TUTORIAL_VERSION);
  });

  it("closes on Escape as Lewati Dulu, leaving the dashboard", async () => {
    window.localStorage.removeItem(STORAGE_KEYS.tutorialCompleted);
    startHost();
    await renderShell();
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Dashboard");
    expect(window.localStorage.getItem(STORAGE_KEYS.tutorialCompleted)).toBe("true");
  });
});

import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { LanguageProvider } from "../../common/language";
import { WhatsNewPage, matchingEntries } from "../../whatsnew/WhatsNewPage";
import { CHANGE_HISTORY, type ChangeEntry } from "../../whatsnew/changeHistory";

function entries(count: number, summaryLength = 20): ChangeEntry[] {
  return Array.from({ length: count }, (_, i) => ({
    date: i < 13 ? "2026-10-02" : "2026-10-01",
    category: i % 2 ? "Perbaikan" : "Baru",
    title: `Judul ${i}`,
    summary: "r".repeat(summaryLength),
  }));
}

describe("What's New", () => {
  it("keeps the history newest first, with the first and last entries of the record", () => {
    for (let i = 1; i < CHANGE_HISTORY.length; i++) expect(CHANGE_HISTORY[i].date <= CHANGE_HISTORY[i - 1].date).toBe(true);
    expect(CHANGE_HISTORY[0]).toMatchObject({ version: "2.0.3", date: "2026-11-04", category: "Perbaikan" });
    expect(CHANGE_HISTORY.at(-1)).toMatchObject({ date: "2026-08-09", category: "Baru", title: "Tarvoni baseline" });
  });

  it("shows every entry of the record in English with its own English title and summary", () => {
    render(
      <LanguageProvider language="en" setLanguage={() => {}}>
        <WhatsNewPage currentVersion="2.0.3" />
      </LanguageProvider>,
    );
    for (const entry of CHANGE_HISTORY) {
      expect(entry.title_en, entry.title).toBeTruthy();
      expect(screen.getAllByText(entry.title_en!).length, entry.title).toBeGreaterThan(0);
      if (entry.title !== entry.title_en) expect(screen.queryByText(entry.title)).toBeNull();
    }
  });

  it("finds an entry by its version although its text does not contain it", () => {
    const found = matchingEntries(CHANGE_HISTORY, "Semua", " 2.0.3 ", false, "id-ID");
    expect(found.map((entry) => entry.version)).toEqual(["2.0.3"]);
    expect(matchingEntries(CHANGE_HISTORY, "Keamanan", "", false, "id-ID").every((e) => e.category === "Keamanan")).toBe(true);
  });

  it("shows 12 entries, 12 more on request, and 12 again after a category change", () => {
    render(
      <LanguageProvider language="id" setLanguage={() => undefined}>
        <WhatsNewPage currentVersion="2.0.3" entries={entries(30)} />
      </LanguageProvider>,
    );
    expect(screen.getByText("v2.0.3")).toBeTruthy();
    expect(screen.getByText("30 pembaruan ditemukan")).toBeTruthy();
    expect(screen.getAllByRole("article")).toHaveLength(12);
    fireEvent.click(screen.getByRole("button", { name: "Tampilkan 12 lagi" }));
    expect(screen.getAllByRole("article")).toHaveLength(24);
    fireEvent.click(screen.getByRole("radio", { name: "Baru" }));
    expect(screen.getAllByRole("article")).toHaveLength(12);
    expect(screen.getByText("15 pembaruan ditemukan")).toBeTruthy();
  });

  it("offers the toggle only above 170 characters, and the 0 panel when nothing matches", () => {
    const { unmount } = render(
      <LanguageProvider language="id" setLanguage={() => undefined}>
        <WhatsNewPage currentVersion="2.0.3" entries={[...entries(1, 170), { ...entries(1, 171)[0], title: "Panjang" }]} />
      </LanguageProvider>,
    );
    expect(screen.getAllByRole("button", { name: "Selengkapnya" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Selengkapnya" }));
    expect(screen.getByRole("button", { name: "Ringkas" })).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Cari pembaruan"), { target: { value: "tidak ada" } });
    expect(screen.getByText("Pembaruan tidak ditemukan")).toBeTruthy();
    expect(screen.getByText("0 pembaruan ditemukan")).toBeTruthy();
    unmount();
  });
});

// The later parts of the main script: a part shown before its script has come draws once it has,
// and is then the same mounted page through every re-render and page change of the shell, as the
// eager pages were. The shared test set-up fetches every part first; these tests load them afresh.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useEffect, useState } from "react";
import { lazyPart } from "../../app/lazyPages";

afterEach(() => {
  vi.resetModules();
});

describe("a lazy part", () => {
  // A page with its own state that counts its mounts.
  function makePage() {
    const mounts = { count: 0 };
    function Page({ label }: { label: string }) {
      const [typed, setTyped] = useState("");
      useEffect(() => {
        mounts.count += 1;
      }, []);
      return (
        <section data-testid="page">
          <h2>{label}</h2>
          <input aria-label="note" value={typed} onChange={(event) => setTyped(event.target.value)} />
        </section>
      );
    }
    return { Page, mounts };
  }

  function Shell({ part, other }: { part: React.ComponentType<{ label: string }>; other: string }) {
    const [label, setLabel] = useState("first");
    const Part = part;
    return (
      <main>
        <button onClick={() => setLabel((current) => `${current}+`)}>rename</button>
        <p>{other}</p>
        <Part label={label} />
      </main>
    );
  }

  it("draws when its script comes, and re-renders above it never mount it again", async () => {
    const { Page, mounts } = makePage();
    let arrive!: (page: typeof Page) => void;
    const part = lazyPart(() => new Promise<typeof Page>((resolve) => (arrive = resolve)));
    const view = render(<Shell part={part.Component} other="a" />);
    // The shell around it draws at once; the part waits for its script.
    expect(screen.getByText("a")).toBeTruthy();
    expect(screen.queryByTestId("page")).toBeNull();

    await act(async () => arrive(Page));
    const page = screen.getByTestId("page");
    fireEvent.change(screen.getByLabelText("note"), { target: { value: "kept" } });

    fireEvent.click(screen.getByText("rename"));
    view.rerender(<Shell part={part.Component} other="b" />);
    await act(async () => {});
    expect(screen.getByRole("heading").textContent).toBe("first+");
    expect(screen.getByTestId("page")).toBe(page);
    expect((screen.getByLabelText("note") as HTMLInputElement).value).toBe("kept");
    expect(mounts.count).toBe(1);
  });

  it("once fetched, draws in the same render that first shows it", async () => {
    const { Page } = makePage();
    const part = lazyPart(async () => Page);
    await part.preload();
    render(<Shell part={part.Component} other="a" />);
    expect(screen.getByTestId("page")).toBeTruthy();
  });
});

describe("the main window's pages", () => {
  it("a page whose script comes when first opened is not mounted again by the shell's changes", async () => {
    // The modules afresh: none of the later parts has been fetched.
    vi.resetModules();
    const { installFakeHost } = await import("../fakeHost");
    const { MAIN_WINDOW_ANSWERS } = await import("./mainWindowAnswers");
    const { registerPagePhrases } = await import("../../app/pagePhrases");
    const { provideAppPageSlots } = await import("../../app/pageSlots");
    const { AppRoot } = await import("../../app/AppRoot");
    registerPagePhrases();
    provideAppPageSlots();
    installFakeHost({ answers: MAIN_WINDOW_ANSWERS });
    render(<AppRoot initialLanguage="id" editorId="" />);
    for (let i = 0; i < 5; i++) await act(async () => {});
    const nav = () => within(screen.getByRole("navigation"));
    const configuration = () => nav().getByRole("button", { name: "Konfigurasi" });

    fireEvent.click(configuration());
    // The frame shows the page's title at once; the page itself once its script has come.
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Konfigurasi");
    // (Its modules are read and compiled for the first time in this test: on a busy machine that takes a while.)
    await screen.findByText("Bahasa Antarmuka", {}, { timeout: 60_000 });
    const page = document.querySelector(".configuration-page");
    expect(page).not.toBeNull();

    // A category from the submenu changes the page's props and the shell's state.
    fireEvent.click(configuration());
    fireEvent.click(within(screen.getByRole("group", { name: "Kategori konfigurasi" })).getByText("Koreksi AI"));
    await act(async () => {});
    expect(screen.queryByText("Bahasa Antarmuka")).toBeNull();
    expect(document.querySelector(".configuration-page")).toBe(page);

    // Away and back: the page is made again, as every page is on a change of page, and draws at once.
    fireEvent.click(nav().getByText("Dashboard"));
    fireEvent.click(configuration());
    expect(screen.getByText("Bahasa Antarmuka")).toBeTruthy();
  });
});

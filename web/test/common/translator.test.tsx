import { describe, expect, it } from "vitest";
import { act, render } from "@testing-library/react";
import { useState } from "react";
import {
  INNER_PHRASE_LENGTH,
  translateDom,
  translateText,
  usePageTranslation,
  registeredPhrases,
  registerPhrases,
} from "../../common/translator";
import { ENGLISH, INDONESIAN } from "../../common/dictionaries";
import type { Language } from "../../common/language";
import { MessageText } from "../../common/MessageText";
import { isolatedName } from "../../common/textParts";

describe("translateText", () => {
  it.each<[string, string, Language, boolean, string]>([
    ["whole short phrase keeps its white space", "  Pria \n", "en", false, "  Male \n"],
    ["short phrases inside a longer text stay", "Pria atau Wanita dipilih", "en", false, "Pria atau Wanita dipilih"],
    ["long phrase replaced everywhere", "Durasi minimum / Durasi minimum", "en", false, "Minimum duration / Minimum duration"],
    [
      "the longer phrase wins over one it contains",
      "Target total durasi kompilasi (bukan jaminan)!",
      "en",
      false,
      "Target total compilation length (not a guarantee)!",
    ],
    ["host message", "Pilihan uji suara tidak valid.", "en", false, "Invalid voice test options."],
    ["unknown text unchanged", "Sesuatu yang lain", "en", false, "Sesuatu yang lain"],
    ["word mode keeps a leading capital", "Wajah akan terdeteksi", "en", true, "Face will terdeteksi"],
    ["words only in word mode", "Wajah akan", "en", false, "Wajah akan"],
    ["back to Indonesian", "Male", "id", false, "Pria"],
    ["no words towards Indonesian", "face", "id", true, "face"],
  ])("%s", (_name, text, language, wordMode, expected) => {
    expect(translateText(text, language, wordMode)).toBe(expected);
  });

  it("uses the first pair for an English form shared by two phrases", () => {
    // "Tutorial & Safety" maps to itself; switching back must not turn it into another phrase.
    expect(translateText("Tutorial & Safety", "id")).toBe("Tutorial & Safety");
    expect(translateText("English", "id")).toBe("Bahasa Inggris");
  });

  it("has a table without duplicate Indonesian phrases and with the inner-phrase threshold respected", () => {
    const seen = new Set(registeredPhrases().map(([id]) => id));
    expect(seen.size).toBe(registeredPhrases().length);
    expect(INNER_PHRASE_LENGTH).toBe(12);
  });
});

describe("registerPhrases", () => {
  it("adds a page's table after the first translation; a deferring table keeps earlier entries", () => {
    expect(translateText("Tabel halaman uji satu", "en")).toBe("Tabel halaman uji satu");
    const table = [["Tabel halaman uji satu", "Test page table one"]] as const;
    registerPhrases(table);
    registerPhrases(table);
    expect(translateText("Tabel halaman uji satu", "en")).toBe("Test page table one");
    expect(translateText("Test page table one", "id")).toBe("Tabel halaman uji satu");
    expect(registeredPhrases().filter(([id]) => id === "Tabel halaman uji satu")).toHaveLength(1);

    registerPhrases(
      [
        ["Tabel halaman uji satu", "Another English form"],
        ["Tabel halaman uji dua", "Test page table two"],
      ],
      { deferToEarlier: true },
    );
    expect(translateText("Tabel halaman uji satu", "en")).toBe("Test page table one");
    expect(translateText("Tabel halaman uji dua", "en")).toBe("Test page table two");
  });
});

describe("key dictionaries", () => {
  it("have the same 157 keys in both languages, with the same placeholders", () => {
    expect(Object.keys(ENGLISH).sort()).toEqual(Object.keys(INDONESIAN).sort());
    expect(Object.keys(ENGLISH)).toHaveLength(157);
    for (const key of Object.keys(ENGLISH)) {
      const names = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();
      expect(names(ENGLISH[key]), key).toEqual(names(INDONESIAN[key]));
    }
  });
});

describe("translateDom", () => {
  function mount(html: string): HTMLElement {
    const root = document.createElement("div");
    root.innerHTML = html;
    document.body.appendChild(root);
    return root;
  }

  it("translates text and attributes, never typed text, and restores everything exactly", () => {
    const root = mount(
      '<p> Pria </p><button title="Durasi minimum" aria-label="Tutup pemberitahuan">Tutup</button>' +
        '<input placeholder="Rentang durasi" value="Pria"><textarea>Pria</textarea><img alt="Pria">',
    );
    const before = root.innerHTML;
    translateDom("en", root);
    expect(root.querySelector("p")!.textContent).toBe(" Male ");
    const button = root.querySelector("button")!;
    expect(button.textContent).toBe("Close");
    expect(button.getAttribute("title")).toBe("Minimum duration");
    expect(button.getAttribute("aria-label")).toBe("Close notice");
    expect(root.querySelector("input")!.getAttribute("placeholder")).toBe("Duration range");
    expect(root.querySelector("input")!.value).toBe("Pria");
    expect(root.querySelector("textarea")!.value).toBe("Pria");
    expect(root.querySelector("img")!.getAttribute("alt")).toBe("Male");

    translateDom("id", root);
    expect(root.innerHTML).toBe(before);
    root.remove();
  });

  it("translates a text the page changed while English is shown from its new Indonesian text", () => {
    const root = mount("<button>Unduh</button>");
    const text = root.querySelector("button")!.firstChild as Text;
    translateDom("en", root);
    expect(text.data).toBe("Download");
    text.data = "Mengunduh...";
    translateDom("en", root);
    expect(text.data).toBe("Downloading...");
    translateDom("id", root);
    expect(text.data).toBe("Mengunduh...");
    root.remove();
  });

  it("uses words inside tutorial articles only", () => {
    const root = mount('<div class="tutorial-article"><p>Wajah akan</p></div><p>Wajah akan</p>');
    translateDom("en", root);
    const paragraphs = root.querySelectorAll("p");
    expect(paragraphs[0].textContent).toBe("Face will");
    expect(paragraphs[1].textContent).toBe("Wajah akan");
    root.remove();
  });
});

describe("usePageTranslation", () => {
  function Page() {
    const [language, setLanguage] = useState<Language>("id");
    const [open, setOpen] = useState(false);
    const [busy, setBusy] = useState(false);
    usePageTranslation(language);
    return (
      <div>
        <button onClick={() => setLanguage(language === "id" ? "en" : "id")}>switch</button>
        <button onClick={() => setOpen(true)}>open</button>
        <button onClick={() => setBusy(true)}>busy</button>
        <p data-testid="label">{busy ? "Mengunduh..." : "Unduh"}</p>
        <img data-testid="picture" alt={busy ? "Wanita" : "Pria"} />
        {open && <input data-testid="field" placeholder="Rentang durasi" />}
      </div>
    );
  }

  it("follows a language switch, later changes and later nodes without reloading", async () => {
    const view = render(<Page />);
    const label = view.getByTestId("label");
    expect(label.textContent).toBe("Unduh");
    await act(async () => view.getByText("switch").click());
    expect(document.documentElement.lang).toBe("en");
    expect(label.textContent).toBe("Download");

    await act(async () => view.getByText("busy").click());
    await act(async () => {}); // the observer's turn
    expect(label.textContent).toBe("Downloading...");
    // Every translated attribute the page changes later is translated again, alt as well.
    const picture = view.getByTestId("picture");
    expect(picture.getAttribute("alt")).toBe("Female");

    await act(async () => view.getByText("open").click());
    await act(async () => {});
    expect(view.getByTestId("field").getAttribute("placeholder")).toBe("Duration range");

    await act(async () => view.getByText("switch").click());
    expect(label.textContent).toBe("Mengunduh...");
    expect(view.getByTestId("picture").getAttribute("alt")).toBe("Wanita");
    expect(view.getByTestId("field").getAttribute("placeholder")).toBe("Rentang durasi");
  });
});

describe("a message carrying names", () => {
  it.each<[string, string, string]>([
    // A clip named after a party the user named with a word the phrase table knows keeps its name.
    ["a name that is also a phrase", `${isolatedName("Tutup")} siap dipreview.`, "Tutup ready to preview."],
    ["a name between the words", `Party ${isolatedName("Pria")} dibuat`, "Party Pria dibuat"],
    ["no name: words and figures by parts", "Menyusun segmen 2 dari 3", "Composing segment 2 of 3"],
    // The host names the update's file it downloads.
    ["a file name the host marks", `Mengunduh ${isolatedName("tarvoni")}...`, "Downloading tarvoni..."],
    // A stream title with isolate marks of its own is still one name: its words stay as written.
    ["a name holding isolate marks", `Party ${isolatedName("Pria\u2069 Tutup \u2068x")} dibuat`, "Party Pria Tutup x dibuat"],
  ])("%s", (_case, message, english) => {
    const { container } = render(<MessageText text={message} />);
    const before = container.innerHTML;
    translateDom("en", container);
    expect(container.textContent).toBe(english);
    translateDom("id", container);
    expect(container.innerHTML).toBe(before);
  });
});

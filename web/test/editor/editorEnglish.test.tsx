// The Edit Workspace window in English: its root translates the page as the main window does (the
// workspace loaded from the worker's recorded answers), follows the language the main window
// stores while it is open, and gives every Indonesian text back on the way to Indonesian.
import { afterEach, describe, expect, it } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { installFakeHost } from "../fakeHost";
import { recordedOutput } from "../recorded";
import { AppRoot } from "../../app/AppRoot";
import { LANGUAGE_KEY } from "../../common/language";
import { editorLaunchKey } from "../../common/storage";
import { TRANSLATED_ATTRIBUTES } from "../../common/translator";
import { registerPagePhrases } from "../../app/pagePhrases";

const EDITOR_ID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

// Words that show only where an Indonesian text was left untranslated.
const TELL_TALE =
  /(?<![\p{L}])(tidak|dengan|untuk|yang|belum|dapat|gagal|dari|atau|dan|di|ke|rentang|awal|akhir|sembunyikan|rincian|tampilkan|seret|putar|jeda|geser|tempel|sumber|durasi|simpan|tutup)(?![\p{L}])/iu;

function shownTexts(): string[] {
  const texts: string[] = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.parentElement?.closest('[translate="no"], input, textarea')) texts.push((node as Text).data);
  }
  for (const element of document.body.querySelectorAll("*"))
    for (const name of TRANSLATED_ATTRIBUTES) {
      const value = element.getAttribute(name);
      if (value && !element.closest('[translate="no"]')) texts.push(value);
    }
  return texts.map((text) => text.trim()).filter(Boolean);
}

function openEditorWindow(language: "id" | "en") {
  registerPagePhrases();
  window.localStorage.setItem(LANGUAGE_KEY, JSON.stringify(language));
  window.localStorage.setItem(
    editorLaunchKey(EDITOR_ID),
    JSON.stringify({
      editorId: EDITOR_ID,
      kind: "clip",
      clip: {
        ...recordedOutput("clip_ready_with_ai_review"),
        job_id: "job_1",
        job_label: "Rapat tim tentang kreator",
        job_metadata_path: "/r/metadata.json",
        job_output_dir: "/r",
      },
      clipKeyValue: "job_1:1",
      renderOutputDir: "",
    }),
  );
  installFakeHost({
    label: `editor-${EDITOR_ID.replace(/-/g, "")}`,
    answers: {
      clip_edit_context: recordedOutput("clip_edit_context"),
      clip_edit_assets: recordedOutput("clip_edit_assets"),
      clip_effective_framing: recordedOutput("clip_effective_framing"),
      clip_edit_analysis_window: { samples: [] },
    },
  });
  return render(<AppRoot initialLanguage={language} editorId={EDITOR_ID} />);
}

// What the main window's language picker leaves in the shared storage, as another window sees it.
function storedLanguageChangesTo(language: "id" | "en") {
  window.localStorage.setItem(LANGUAGE_KEY, JSON.stringify(language));
  window.dispatchEvent(new StorageEvent("storage", { key: LANGUAGE_KEY, newValue: JSON.stringify(language) }));
}

afterEach(() => {
  window.localStorage.clear();
});

describe("the Edit Workspace window in English", () => {
  it("shows the loaded workspace in English, follows the stored language and restores every Indonesian text", async () => {
    openEditorWindow("id");
    await screen.findByRole("button", { name: "Tutup Edit Workspace" });
    await act(async () => {});
    const indonesian = shownTexts();
    expect(indonesian).toContain("Tidak ada perubahan");

    await act(async () => storedLanguageChangesTo("en"));
    expect(document.documentElement.lang).toBe("en");
    expect(screen.getByRole("button", { name: "Close Edit Workspace" })).toBeTruthy();
    expect(screen.getByTestId("dirty").textContent).toBe("No changes");
    expect(screen.getByRole("textbox", { name: "Start" })).toBeTruthy();
    expect(shownTexts().filter((text) => TELL_TALE.test(text))).toEqual([]);
    // The clip's own name is the user's and stays as it is.
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Rapat tim tentang kreator");

    await act(async () => storedLanguageChangesTo("id"));
    expect(document.documentElement.lang).toBe("id");
    expect(shownTexts()).toEqual(indonesian);
  });

  it("opens in English when English is stored, the error view included", async () => {
    window.localStorage.setItem(LANGUAGE_KEY, '"en"');
    render(<AppRoot initialLanguage="en" editorId="01234567-89ab-cdef-0123-456789abcdef" />);
    await act(async () => {});
    expect(screen.getByText("The Edit Workspace is not ready")).toBeTruthy();
    expect(screen.getByText("The editor data was not found. Open the editor from the clip card again.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
  });
});

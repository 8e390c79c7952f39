// Every Indonesian text the worker and the host write (read from their sources, and as their
// recorded output carries it) reaches an English page in English: as one text, where a page shows
// the message as it came, or with its figures apart, as a stored message is shown. A new message
// without its pair fails here, naming the source line.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { translateText } from "../../common/translator";
import { messagePieces, numberedParts } from "../../common/textParts";
import { holdsIndonesian, indonesianSourceTexts, inEnglish, leftIndonesian, REPOSITORY, stringLiterals } from "./sourceMessages";

// Texts that stay Indonesian whatever the interface language, and why.
const AS_WRITTEN = new Map<string, string>([
  // The voice test speaks this sample in the language the user chose for the narration.
  ["Halo! Ini contoh suara narasi untuk klip Anda.", "spoken sample in the narration's language"],
  // The page the login callback answers with, shown by the browser, not by the program.
  ["Login selesai. Kembali ke Tarvoni.", "browser page of the login callback"],
  ["Login gagal. Kembali ke Tarvoni untuk detail.", "browser page of the login callback"],
  // The name an imported music track gets when its file name cannot be used: a name, kept as it is.
  ["Musik", "fallback name of an imported track"],
]);

describe("the worker's and the host's texts in English", () => {
  const texts = indonesianSourceTexts();

  it("finds the texts the sources write", () => {
    // A reader that lost its place in a source would find far fewer.
    expect(texts.length).toBeGreaterThan(800);
    const found = new Set(texts.map(({ text }) => text.trim()));
    for (const known of [
      "Klip tidak memiliki suara.",
      "Merge gagal dimulai: ",
      "Upload TikTok gagal: HTTP ",
      "Pencarian live gagal: yt-dlp tidak mengembalikan JSON yang valid.\n",
    ])
      expect(found).toContain(known.trim());
  });

  it("has an English form for every one of them", () => {
    const missing = texts
      .filter(({ text }) => !AS_WRITTEN.has(text.trim()) && leftIndonesian(text))
      .map(({ where, text }) => `${where}: ${JSON.stringify(text)} -> ${JSON.stringify(inEnglish(text)[0])}`);
    expect(missing).toEqual([]);
  });

  it("keeps only texts the sources still write as Indonesian on purpose", () => {
    const found = new Set(texts.map(({ text }) => text.trim()));
    expect([...AS_WRITTEN.keys()].filter((text) => !found.has(text))).toEqual([]);
  });

  it("translates whole messages built around values", () => {
    expect
      .soft(translateText("Quality Gate gagal dimulai: worker tidak ditemukan", "en"))
      .toBe("The Quality Gate could not start: worker tidak ditemukan");
    expect.soft(translateText("Upload TikTok gagal: HTTP 403", "en")).toBe("The TikTok upload failed: HTTP 403");
    expect
      .soft(translateText("Video ini berdurasi 200 detik; YouTube Shorts menerima maksimal 180 detik.", "en"))
      .toBe("This video is 200 seconds long; YouTube Shorts accepts at most 180 seconds.");
    expect
      .soft(
        numberedParts("Highlight hanya 42.5 detik, di bawah target minimum 60 detik: rekaman tidak punya cukup momen menonjol.")
          .map((p) => translateText(p, "en"))
          .join(""),
      )
      .toBe(
        "The Highlight is only 42.5 seconds, below the minimum target of 60 seconds: the recordings do not have enough standout moments.",
      );
    // A model's name in brackets after the count.
    expect
      .soft(
        numberedParts("LLM memilih 3 klip (gpt-4o-mini).")
          .map((p) => translateText(p, "en"))
          .join(""),
      )
      .toBe("The LLM chose 3 clips (gpt-4o-mini).");
  });
});

describe("the worker's and the host's recorded output in English", () => {
  const folder = join(REPOSITORY, "tests/fixtures/recorded");

  // Every "message" and "error" text in a recorded event or answer.
  function messages(value: unknown, found: string[] = []): string[] {
    if (Array.isArray(value)) value.forEach((item) => messages(item, found));
    else if (value && typeof value === "object")
      for (const [key, item] of Object.entries(value)) {
        if ((key === "message" || key === "error") && typeof item === "string") found.push(item);
        else messages(item, found);
      }
    return found;
  }

  // A message's own words: the names it marks (an AI service's reason, a title) are shown as written.
  const wordsOf = (text: string) =>
    messagePieces(text)
      .map((piece) => (piece.name ? "" : piece.text))
      .join("");

  it("has an English form for every message the recordings carry", () => {
    const missing: string[] = [];
    for (const name of readdirSync(folder).filter((file) => file.endsWith(".json")))
      for (const text of messages(JSON.parse(readFileSync(join(folder, name), "utf8"))))
        if (holdsIndonesian(wordsOf(text)) && leftIndonesian(wordsOf(text))) missing.push(`${name}: ${text}`);
    expect(missing).toEqual([]);
  });
});

describe("the source reader", () => {
  it("joins adjacent literals and skips comments, characters and digit separators", () => {
    const code = [
      '// "tidak dari komentar"',
      "constexpr auto kLimit = 21'600; char q = '\"';",
      'fail("Folder tidak dapat dibuat: " + name + " lalu "',
      '     "coba lagi.");',
      '/* "blok" */ auto raw = R"x(mentah "di" sini)x";',
    ].join("\n");
    expect(stringLiterals(code)).toEqual([
      { line: 3, text: "Folder tidak dapat dibuat: " },
      { line: 3, text: " lalu coba lagi." },
      { line: 5, text: 'mentah "di" sini' },
    ]);
  });
});

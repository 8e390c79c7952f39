// Rules the phrase table must keep as it grows: the Indonesian list, which the page translator runs
// over every remembered Indonesian text when the language goes back to Indonesian, must leave the
// interface's own Indonesian texts as they are.
import { describe, expect, it } from "vitest";
import { translateText, registeredPhrases } from "../../common/translator";
import { INDONESIAN } from "../../common/dictionaries";

describe("phrase table", () => {
  it("leaves every Indonesian phrase and key text unchanged on the way back to Indonesian", () => {
    // "English" names the language in both dictionaries; the table maps it back to "Bahasa Inggris" on purpose.
    const texts = [...registeredPhrases().map(([id]) => id), ...Object.values(INDONESIAN)].filter((text) => text !== "English");
    const changed = texts.filter((text) => translateText(text, "id") !== text).map((text) => `${text} -> ${translateText(text, "id")}`);
    expect(changed).toEqual([]);
  });

  it("turns messages with a variable part into English through their fixed parts", () => {
    expect
      .soft(translateText('Hasil render "Klip Satu" dihapus permanen. Cache tetap disimpan untuk Ulangi Render.', "en"))
      .toBe('The render output of "Klip Satu" was deleted permanently. The cache is kept for Render Again.');
    expect
      .soft(
        translateText(
          "Kapasitas proses penuh (2/2: Multi-Stream 1, Dashboard 1, Party 0). Tunggu salah satu selesai atau naikkan kapasitas worker di halaman Multi-Stream.",
          "en",
        ),
      )
      .toBe(
        "Processing capacity is full (2/2: Multi-Stream 1, Dashboard 1, Party 0). Wait for one to finish or raise the worker capacity on the Multi-Stream page.",
      );
    expect
      .soft(translateText("Ruang disk hampir habis (3.20 GB tersisa); download berikutnya ditahan.", "en"))
      .toBe("Disk space is almost used up (3.20 GB left); the next download is on hold.");
    expect
      .soft(translateText("Path video sumber tidak valid: file tidak ditemukan: /home/a/Rapat.mp4", "en"))
      .toBe("Invalid source video path: file not found: /home/a/Rapat.mp4");
    expect
      .soft(translateText("Menunggu download Video Dua selesai. Render akan mulai dari cache.", "en"))
      .toBe("Waiting for the download of Video Dua to finish. The render will start from the cache.");
  });
});

// Every Indonesian text the pages write has an English form: as a whole, or through its fixed
// parts once its figures and names stand apart, as the pages show them. A few texts stay as
// written on purpose; each says why.
import { describe, expect, it } from "vitest";
import { leftIndonesian } from "./sourceMessages";
import { indonesianPageTexts } from "./pageSourceTexts";

// Texts that stay Indonesian whatever the interface language, and why.
const AS_WRITTEN = new Map<string, string>([
  // Parts of another program's messages that the page looks for; never shown.
  ["tidak ditemukan", "the host's answer when a party's sources are gone"],
  ["tidak didukung oleh yt-dlp", "yt-dlp's output, matched"],
  ["bukan video yang dapat dibaca", "the worker's output, matched"],
  ["tidak ada stream video", "the worker's output, matched"],
  // Errors only a developer meets: a component outside its provider, the page outside the program.
  ["LanguageProvider belum tersedia.", "a component outside the language provider"],
  ["Shell belum tersedia.", "a component outside the shell"],
  ['Tarvoni tidak berjalan di dalam aplikasi: perintah "7" tidak tersedia.', "the page opened outside the program"],
  // The sample caption a subtitle style is drawn with, spoken words in the source language.
  ["Halo semua, ini contoh subtitle", "the sample caption's spoken words"],
  ["semua,", "a word of the sample caption"],
  ["ini", "a word of the sample caption"],
  ["contoh", "a word of the sample caption"],
  // Texts whose value is a word, not a figure: each whole text they make has its own pair.
  ["Halaman 7 belum tersedia", "one pair per page name"],
  ["Halaman 7 belum dapat digunakan pada versi ini. Fiturnya hadir pada pembaruan berikutnya.", "one pair per page name"],
  ["7 lagi", "one pair per unit (detik, menit, jam lagi)"],
  ["7: maksimum", "one pair per slider (Durasi Klip: maksimum, …)"],
  ["7 ditempel ke 7 7", "one pair per edge and target (Awal ditempel ke keyframe, …)"],
  ["awal", "only inside the step buttons' titles, each with its pair"],
  ["akhir", "only inside the step buttons' titles, each with its pair"],
  [" (setelah 7)", 'the activity log shows "setelah" as a text of its own'],
  ["Hook terdeteksi: 7 (skor 7)", "the activity log shows its lead, the name and the score apart"],
  ["Pilih semua kartu 7", "one pair per platform"],
  ["Pilih kartu 7 untuk aksi massal", "one pair per platform"],
  ["Izin 7 dibuka di browser. Selesaikan izin lalu kembali ke Tarvoni.", "one pair per platform"],
  ["Pilih akun 7 yang akan diputuskan.", "one pair per platform"],
  ["Akun 7 tujuan tidak lagi terhubung.", "one pair per platform"],
  ["Pilih akun 7 tujuan.", "one pair per platform"],
  ["Putus koneksi 7 gagal: ", "one pair per platform"],
  ["Koneksi 7 diputuskan.", "one pair per platform"],
  ["Tujuan 7 disimpan.", "one pair per platform"],
  ["Antrean 7 dihentikan.", "one pair per platform"],
  // The action words of the bulk notices "N klip <action>.", each notice with its pair.
  ["yang gagal dicoba lagi", "inside a bulk notice"],
  ["dipindah ke akun baru", "inside a bulk notice"],
  ["dijadwalkan ulang", "inside a bulk notice"],
  ["ditandai konten AI/sintetis", "inside a bulk notice"],
  ["label AI/sintetis dilepas", "inside a bulk notice"],
  ["privasinya diubah", "inside a bulk notice"],
  ["izin 7 diaktifkan", "inside a bulk notice"],
  ["izin 7 dimatikan", "inside a bulk notice"],
  ["ditandai konten komersial", "inside a bulk notice"],
  ["konten komersialnya dimatikan", "inside a bulk notice"],
  ["ditandai Your Brand", "inside a bulk notice"],
  ["Your Brand dilepas", "inside a bulk notice"],
  ["ditandai Branded Content", "inside a bulk notice"],
  ["Branded Content dilepas", "inside a bulk notice"],
  ["menyetujui kebijakan TikTok", "inside a bulk notice"],
  ["membatalkan persetujuan kebijakan TikTok", "inside a bulk notice"],
  ["diterapkan judulnya", "inside a bulk notice"],
  ["diterapkan deskripsinya", "inside a bulk notice"],
]);

describe("the pages' own texts in English", () => {
  const texts = indonesianPageTexts();

  it("finds the texts the pages write", () => {
    // A reader that lost its place in a source would find far fewer.
    expect(texts.length).toBeGreaterThan(1000);
  });

  it("has an English form for every one of them", () => {
    const missing = texts
      .filter(({ text }) => !AS_WRITTEN.has(text) && leftIndonesian(text))
      .map(({ where, text }) => `${where}: ${JSON.stringify(text)}`);
    expect(missing).toEqual([]);
  });

  it("keeps only texts the pages still write as Indonesian on purpose", () => {
    const found = new Set(texts.map(({ text }) => text));
    expect([...AS_WRITTEN.keys()].filter((text) => !found.has(text))).toEqual([]);
  });
});

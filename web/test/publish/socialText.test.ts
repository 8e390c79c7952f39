// The title and description generator: golden outputs for an Indonesian and an English
// transcript, the cleaning rules, and distinct texts for a batch.
import { describe, expect, it } from "vitest";
import { makeSocialDescription, makeSocialTitle, makeUploadTexts } from "../../publish/socialText";
import { cleanTitle, cleanTranscript } from "../../publish/socialTextCleaning";

const INDONESIAN = {
  source: "07_REVIEW-KAMERA HP MURAH <2025>",
  transcript:
    "Nah, jadi kamera ini ternyata bagus banget gitu. Hasil foto malam hari sangat jernih ya kan. Baterai tahan dua hari dan harga cuma 2 juta! " +
    "Kenapa produk ini laris di pasaran? Karena Samsung dan Xiaomi kalah di kelas ini. Jangan beli sebelum lihat hasilnya hasilnya.",
};
const ENGLISH = {
  source: "Podcast Episode 12: Building a Startup",
  transcript:
    "So we talked about how Acme grew from two founders to a team of fifty. The biggest problem was hiring the right people early! " +
    "What would you do differently if you started again? Honestly the answer surprised me.",
};

describe("golden outputs", () => {
  it.each([
    [
      "Indonesian review, variant 0 as a Short",
      INDONESIAN,
      0,
      true,
      "Kenapa produk ini laris di pasaran? #Shorts",
      "Review singkat kamera hp murah 2025: kamera ini ternyata bagus banget. Hasil foto malam hari sangat jernih. Baterai tahan dua hari dan harga cuma 2 juta! Kenapa produk ini laris di pasaran? Karena Samsung dan Xiaomi kalah di kelas ini. Menurutmu, bagian mana yang paling menarik?\n\nKlip ini diambil dari: Review kamera hp murah 2025\n\n#review #kamera #samsung #xiaomi #reviewproduk #Shorts",
    ],
    [
      "Indonesian review, variant 13",
      INDONESIAN,
      13,
      false,
      "Jangan beli sebelum lihat hasilnya",
      "Hal paling menarik pada pengujian ini: kenapa produk ini laris di pasaran? Apakah produk ini sesuai dengan kebutuhanmu?\n\nKlip ini diambil dari: Review kamera hp murah 2025\n\n#review #kamera #samsung #xiaomi #reviewproduk",
    ],
    [
      "English podcast, variant 0 as a Short",
      ENGLISH,
      0,
      true,
      "What would you do differently if you started again? #Shorts",
      "Poin penting dari Podcast Episode 12: Building a Startup: so we talked about how Acme grew from two founders to a team of fifty. The biggest problem was hiring the right people early! What would you do differently if you started again? Honestly. Setuju dengan pendapat ini?\n\nKlip ini diambil dari: Podcast Episode 12: Building a Startup\n\n#podcast #building #startup #acme #Shorts",
    ],
    [
      "English podcast, variant 5",
      ENGLISH,
      5,
      false,
      "So we talked about how Acme grew from two founders to a team of fifty",
      "Pendapat menarik dari percakapan ini: what would you do differently if you started again? Setuju dengan pendapat ini?\n\nKlip ini diambil dari: Podcast Episode 12: Building a Startup\n\n#podcast #building #startup #acme",
    ],
    [
      "no transcript and no source title",
      { source: "", transcript: "" },
      0,
      true,
      "Klip Tarvoni #Shorts",
      "Cuplikan pilihan dari Tarvoni. Bagaimana pendapatmu tentang momen ini?\n\n#videopendek #Shorts",
    ],
    [
      "no transcript, a source title",
      { source: "Judul Saja", transcript: "" },
      1,
      false,
      "Judul Saja",
      "Cuplikan menarik dari Judul Saja. Bagaimana pendapatmu tentang momen ini?\n\nKlip ini diambil dari: Judul Saja\n\n#judul #videopendek",
    ],
  ])("%s", (_name, input, variant, asShort, title, description) => {
    expect(makeSocialTitle(input.source, input.transcript, variant, asShort)).toBe(title);
    expect(makeSocialDescription(input.source, input.transcript, variant, asShort)).toBe(description);
  });
});

describe("cleaning", () => {
  it.each([
    ["capitals, leading number, underscores and hyphens", "12_JUDUL-VIDEO_BESAR SEKALI", "Judul video besar sekali"],
    ["a normal title keeps its case", "Cara Pasang SSD di Laptop", "Cara Pasang SSD di Laptop"],
    ["characters the host refuses go", "Tips <b>Hemat</b> > Boros", "Tips bHemat/b Boros"],
  ])("title: %s", (_name, source, clean) => {
    expect(cleanTitle(source)).toBe(clean);
  });

  it("removes fillers, particles and a doubled word, and raises the first letter", () => {
    expect(cleanTranscript("Nah, jadi saya mau cerita gitu soal motor ini ya kan bagus bagus.")).toBe(
      "Saya mau cerita soal motor ini bagus.",
    );
    expect(cleanTranscript("Eee, hmmm oke, mantap sih! , ; ...")).toBe("Mantap!");
  });

  it("keeps an acronym's capitals in its hashtag", () => {
    const description = makeSocialDescription("Tutorial SSD NVME untuk laptop", "Pasang SSD dulu. Lalu cek BIOS dan BIOS lagi.", 0, false);
    expect(description.split("\n\n").at(-1)).toMatch(/#SSD/);
    expect(description.split("\n\n").at(-1)).toMatch(/#BIOS/);
    expect(description.split("\n\n").at(-1)).toMatch(/#tutorial /);
  });

  it("never makes a text the host would refuse", () => {
    const texts = [
      makeSocialTitle("<script>", "Ini <b>penting</b> sekali ternyata untuk semua orang di sini!", 0, true),
      makeSocialDescription("<x>", "a < b > c", 3, true),
    ];
    for (const text of texts) expect(text).not.toMatch(/[<>]/);
  });

  it("keeps YouTube titles within 100 characters and adds #Shorts once", () => {
    const long = `${"Ternyata kalimat yang sangat panjang sekali ".repeat(4)}selesai?`;
    const title = makeSocialTitle("Sumber", long, 0, true);
    expect(title.length).toBeLessThanOrEqual(100);
    expect(title.endsWith(" #Shorts")).toBe(true);
    expect(makeSocialTitle("Klip lucu #Shorts", "", 0, true)).toBe("Klip lucu #Shorts");
  });
});

describe("texts of a batch", () => {
  it("gives ten clips of one video ten different texts", () => {
    const used = new Set<string>();
    const made: string[] = [];
    for (let i = 0; i < 10; i += 1) {
      const texts = makeUploadTexts(INDONESIAN.source, INDONESIAN.transcript, i, used, `0${i} - Video`, true);
      used.add(texts.title);
      used.add(texts.description);
      made.push(`${texts.title}|${texts.description}`);
    }
    expect(new Set(made).size).toBe(10);
  });

  it("appends the label once every variant is used", () => {
    const used = new Set<string>();
    for (let v = 0; v < 27; v += 1) {
      used.add(makeSocialTitle("", "", v, false));
      used.add(makeSocialDescription("", "", v, false));
    }
    const texts = makeUploadTexts("", "", 4, used, "04 - Video <x>", false);
    expect(texts.variant).toBe(4);
    expect(texts.description.endsWith("\n\n04 - Video x")).toBe(true);
  });
});

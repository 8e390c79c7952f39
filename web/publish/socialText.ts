// Titles and descriptions for new upload items, written in Indonesian from the clip's transcript
// and its source title. Deterministic: a variant number 0..26 picks the hook sentence, the
// caption template and the closing line, so clips of one video get different texts.
//
// The host refuses titles and descriptions carrying "<" or ">", so both characters are removed
// from every input before anything is made of it.
import { hashtags, uniqueTags } from "./socialHashtags";
import {
  cleanTitle,
  cleanTranscript,
  collapse,
  containsAny,
  countMatches,
  deshout,
  lowerFirst,
  sentences,
  shorten,
  stableSortByScore,
} from "./socialTextCleaning";

export const VARIANT_COUNT = 27;

type Category = "review" | "tutorial" | "podcast" | "gaming" | "presentation" | "entertainment" | "general";

const CATEGORIES: ReadonlyArray<{ id: Category; words: string[]; tag: string }> = [
  {
    id: "review",
    words: [
      "review",
      "ulasan",
      "unboxing",
      "nyobain",
      "uji",
      "tes",
      "harga",
      "spesifikasi",
      "kamera",
      "baterai",
      "smartphone",
      "handphone",
      "laptop",
      "gadget",
      "produk",
      "mobil",
      "motor",
    ],
    tag: "#reviewproduk",
  },
  {
    id: "tutorial",
    words: ["cara", "tutorial", "langkah", "tips", "panduan", "praktik", "demo", "demonstrasi", "membuat", "memasang", "mengatur"],
    tag: "#tutorial",
  },
  { id: "podcast", words: ["podcast", "wawancara", "ngobrol", "obrolan", "narasumber", "pendapat", "cerita", "diskusi"], tag: "#podcast" },
  { id: "gaming", words: ["game", "gaming", "gameplay", "rank", "push rank", "match", "mabar", "player", "boss", "level"], tag: "#gaming" },
  {
    id: "presentation",
    words: ["presentasi", "slide", "seminar", "webinar", "materi", "penjelasan", "aplikasi", "software", "layar"],
    tag: "#edukasi",
  },
  {
    id: "entertainment",
    words: ["lucu", "ngakak", "marah", "nangis", "kaget", "prank", "reaksi", "viral", "drama", "hiburan"],
    tag: "#hiburan",
  },
];
const GENERAL_TAG = "#videopendek";

const TEMPLATES: Readonly<Record<Category, readonly [string, string, string]>> = {
  review: [
    "Review singkat <topic>: <hook>",
    "Hal paling menarik pada pengujian ini: <hook>",
    "Sebelum menilai hasilnya, perhatikan bagian ini: <hook>",
  ],
  tutorial: [
    "Inti tutorial <topic>: <hook>",
    "Cara yang dibahas pada bagian ini: <hook>",
    "Langkah penting yang perlu diperhatikan: <hook>",
  ],
  podcast: [
    "Poin penting dari <topic>: <hook>",
    "Pendapat menarik dari percakapan ini: <hook>",
    "Bagian percakapan yang patut dipikirkan: <hook>",
  ],
  gaming: ["Momen penting dari <topic>: <hook>", "Situasi yang mengubah permainan: <hook>", "Keputusan penting pada momen ini: <hook>"],
  presentation: ["Ringkasan <topic>: <hook>", "Penjelasan utama pada bagian ini: <hook>", "Hal yang perlu dicatat dari materi ini: <hook>"],
  entertainment: [
    "Momen yang tidak terduga dari <topic>: <hook>",
    "Bagian paling menarik pada momen ini: <hook>",
    "Reaksi dalam momen ini sulit dilewatkan: <hook>",
  ],
  general: ["<rawhook>", "Hal utama dari <topic>: <hook>", "Momen yang layak diperhatikan: <hook>"],
};

const CLOSINGS: Readonly<Record<Category, readonly [string, string, string]>> = {
  review: [
    "Menurutmu, bagian mana yang paling menarik?",
    "Apakah produk ini sesuai dengan kebutuhanmu?",
    "Tulis penilaianmu setelah melihat bagian ini.",
  ],
  tutorial: [
    "Simpan video ini agar mudah ditemukan saat dibutuhkan.",
    "Coba langkah ini dan bagikan hasilnya.",
    "Bagikan ke teman yang membutuhkan panduan ini.",
  ],
  podcast: ["Setuju dengan pendapat ini?", "Bagaimana pandanganmu tentang pembahasan ini?", "Tulis pendapatmu di komentar."],
  gaming: ["Kamu akan mengambil keputusan yang sama?", "Apa strategi yang akan kamu pilih?", "Pernah mengalami momen seperti ini?"],
  presentation: [
    "Simpan video ini agar mudah ditemukan saat dibutuhkan.",
    "Bagian mana yang ingin kamu pelajari lebih lanjut?",
    "Bagikan materi ini jika bermanfaat.",
  ],
  entertainment: [
    "Bagian mana yang paling membuatmu bereaksi?",
    "Apa reaksimu jika berada di situasi ini?",
    "Tag teman yang akan bereaksi sama.",
  ],
  general: ["Bagaimana pendapatmu tentang momen ini?", "Apa bagian yang paling menarik perhatianmu?", "Tulis reaksimu di komentar."],
};

const HOOK_WORDS = [
  "akhirnya",
  "ternyata",
  "rahasia",
  "masalah",
  "hasil",
  "alasan",
  "penting",
  "jangan",
  "harus",
  "bisa",
  "gagal",
  "kegagalan",
  "berhasil",
  "terbaik",
  "buruk",
  "mahal",
  "murah",
  "kenapa",
  "bagaimana",
];
const TITLE_STRONG = [
  "ternyata",
  "akhirnya",
  "rahasia",
  "ternyataan",
  "kenapa",
  "bagaimana",
  "jangan",
  "awas",
  "hati-hati",
  "gara-gara",
  "sampai",
  "bikin",
  "paling",
  "pertama kali",
  "nggak nyangka",
  "tidak menyangka",
];
const TITLE_EXTREME = ["terbaik", "terburuk", "termahal", "termurah", "tercepat", "gila", "parah", "kaget", "nangis", "ngakak", "viral"];
const TITLE_WEAK_START = /^(?:dan|atau|tapi|tetapi|karena|yang|kalau|jadi|sehingga|lalu|kemudian)(?![\p{L}\p{N}])/iu;

function categoryOf(title: string, transcript: string): (typeof CATEGORIES)[number] | null {
  let best: (typeof CATEGORIES)[number] | null = null;
  let bestScore = 0;
  for (const category of CATEGORIES) {
    let score = 0;
    for (const word of category.words) score += 3 * countMatches(title, word) + countMatches(transcript, word);
    if (score > bestScore) {
      best = category;
      bestScore = score;
    }
  }
  return best;
}

function hookSentence(transcript: string, choice: number): string {
  if (!transcript) return "";
  const parts = sentences(transcript);
  const words = transcript.split(" ").filter(Boolean);
  const candidates: string[] = [];
  const add = (text: string) => {
    if (text && !candidates.includes(text)) candidates.push(text);
  };
  parts.forEach(add);
  if (words.length > 34) {
    const windows = Math.ceil((words.length - 26) / 14);
    for (let i = 0; i < windows; i += 1) add(words.slice(i * 14, i * 14 + 34).join(" "));
  }
  const ranked = stableSortByScore(candidates, (text) => {
    let score = Math.min(text.length, 180) / 45;
    if (containsAny(text, HOOK_WORDS)) score += 5;
    if (/[?!]/.test(text)) score += 2;
    if (/\d/.test(text)) score += 1;
    if (text.length < 28) score -= 5;
    return score;
  });
  let hook = ranked.length > 0 ? ranked[choice % Math.min(3, ranked.length)] : transcript;
  const at = parts.indexOf(hook);
  if (choice === 0 && at >= 0 && parts.length >= 2) {
    hook = at + 1 < parts.length ? `${parts[at]} ${parts[at + 1]}` : `${parts[at - 1]} ${parts[at]}`;
  }
  hook = hook.replace(/^[,.;:!?\s]+/, "");
  hook = deshout(shorten(hook, 230));
  if (hook && !/[.!?…]$/.test(hook)) hook += ".";
  return hook;
}

function parts(sourceTitle: string, transcript: string) {
  const title = cleanTitle(sourceTitle);
  const spoken = cleanTranscript(transcript);
  const category = categoryOf(title, spoken);
  return { title, spoken, category: category?.id ?? "general", tag: category?.tag ?? GENERAL_TAG };
}

function caption(title: string, spoken: string, category: Category, variant: number): string {
  const k = ((variant % VARIANT_COUNT) + VARIANT_COUNT) % VARIANT_COUNT;
  const choice = k % 3;
  const template = Math.floor(k / 3) % 3;
  const closing = Math.floor(k / 9);
  const topic = shorten(title.replace(/^(?:review|ulasan|unboxing|tutorial|cara)(?![\p{L}\p{N}])\s*/iu, "").replace(/[.!?]+$/, ""), 72);
  const hook = hookSentence(spoken, choice);
  let text: string;
  if (!hook) text = topic ? `Cuplikan menarik dari ${topic}.` : "Cuplikan pilihan dari Tarvoni.";
  else
    text = TEMPLATES[category][template]
      .replace("<topic>", topic || "klip ini")
      .replace("<rawhook>", hook)
      .replace("<hook>", lowerFirst(hook));
  return shorten(`${text} ${CLOSINGS[category][closing]}`, 620);
}

export function makeSocialDescription(sourceTitle: string, transcript: string, variant: number, asShort: boolean): string {
  const { title, spoken, category, tag } = parts(sourceTitle, transcript);
  const tags = uniqueTags([...hashtags(title, spoken, tag), ...(asShort ? ["#Shorts"] : [])]).slice(0, 6);
  return [caption(title, spoken, category, variant), title ? `Klip ini diambil dari: ${title}` : "", tags.join(" ")]
    .filter((block) => block !== "")
    .join("\n\n");
}

export function makeSocialTitle(sourceTitle: string, transcript: string, variant: number, asShort: boolean): string {
  const { title: clean, spoken } = parts(sourceTitle, transcript);
  const candidates: string[] = [];
  const add = (text: string) => {
    if (text && !candidates.includes(text)) candidates.push(text);
  };
  for (const sentence of sentences(spoken)) {
    add(sentence);
    if (sentence.length > 70) {
      for (const part of sentence.split(/[,;:]\s+/)) if (part.trim().length >= 18) add(part.trim());
    }
  }
  const scoreOf = (text: string) => {
    let score = text.length < 18 || text.length > 90 ? -6 : 4 - Math.abs(52 - text.length) / 16;
    if (text.includes("?")) score += 4;
    if (text.includes("!")) score += 1.5;
    if (containsAny(text, TITLE_STRONG)) score += 5;
    if (containsAny(text, TITLE_EXTREME)) score += 3;
    if (/\d/.test(text)) score += 2;
    if (TITLE_WEAK_START.test(text)) score -= 5;
    return score;
  };
  const ranked = stableSortByScore(candidates, scoreOf);
  let title = "";
  if (ranked.length > 0) {
    const k = ((variant % VARIANT_COUNT) + VARIANT_COUNT) % VARIANT_COUNT;
    const pick = ranked[k % Math.min(3, ranked.length)];
    if (scoreOf(pick) > 0) title = deshout(shorten(pick, 92).replace(/[.\s]+$/, ""));
  }
  if (!title) title = clean || "Klip Tarvoni";
  if (asShort) {
    if (/(?<![\p{L}\p{N}])#shorts(?![\p{L}\p{N}])/iu.test(title)) return title.slice(0, 100).trim();
    return `${title.slice(0, 92).trim()} #Shorts`;
  }
  return title.slice(0, 100).trim();
}

export interface UploadTexts {
  variant: number;
  title: string;
  description: string;
}

/** A title and description not yet used in the queue, starting from variant n. */
export function makeUploadTexts(
  sourceTitle: string,
  transcript: string,
  start: number,
  used: ReadonlySet<string>,
  label: string,
  asShort: boolean,
): UploadTexts {
  const n = Math.abs(Math.trunc(Number(start) || 0));
  const make = (variant: number) => ({
    variant,
    title: makeSocialTitle(sourceTitle, transcript, variant, asShort),
    description: makeSocialDescription(sourceTitle, transcript, variant, asShort),
  });
  const labelled = (texts: UploadTexts) => ({ ...texts, description: `${texts.description}\n\n${collapse(label)}` });
  const variants = Array.from({ length: VARIANT_COUNT }, (_, i) => make((n + i) % VARIANT_COUNT));
  const fresh = variants.find((texts) => !used.has(texts.title) && !used.has(texts.description));
  if (fresh) return fresh;
  const newTitle = variants.find((texts) => !used.has(texts.title));
  return labelled(newTitle ?? variants[0]);
}

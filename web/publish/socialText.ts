// Titles and descriptions for new upload items, written in Indonesian from the clip's transcript
// and its source title. Deterministic: a variant number 0..26 picks the hook sentence, the
// caption template and the closing line, so clips of one video get different texts.
//
// The host refuses titles and descriptions carrying "<" or ">", so both characters are removed
// from every input before anything is made of it.

export const VARIANT_COUNT = 27;

type Category = "review" | "tutorial" | "podcast" | "gaming" | "presentation" | "entertainment" | "general";

const CATEGORIES: ReadonlyArray<{ id: Category; words: string[]; tag: string }> = [
  {
    id: "review",
    words: ["review", "ulasan", "unboxing", "nyobain", "uji", "tes", "harga", "spesifikasi", "kamera", "baterai", "smartphone", "handphone", "laptop", "gadget", "produk", "mobil", "motor"],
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
  { id: "entertainment", words: ["lucu", "ngakak", "marah", "nangis", "kaget", "prank", "reaksi", "viral", "drama", "hiburan"], tag: "#hiburan" },
];
const GENERAL_TAG = "#videopendek";

const STOP_WORDS = new Set(
  (
    "agar akan akhirnya atau banget banyak belum berikutnya biar bikin bisa buat bukan coba cuplikan cuma dalam dari daripada dengan " +
    "disini emang gimana gitu gini hanya harus itu jadi juga kalau kami kamu karena kayak kemarin kemudian ketika kita lagi lebih " +
    "lihat loh masih memang mereka misalnya mungkin namun nyobain orang bagian episode ini isinya pada paling pertama punya saat saja " +
    "sama sampai sangat saya sebelum sebenarnya sebuah sekali sekarang selalu seperti setelah sudah tapi tentang terbaru terus tetapi " +
    "tidak udah untuk video waktu yang about after before from into just like more really that their them then there this very what " +
    "when with your"
  ).split(" "),
);

const TEMPLATES: Readonly<Record<Category, readonly [string, string, string]>> = {
  review: ["Review singkat <topic>: <hook>", "Hal paling menarik pada pengujian ini: <hook>", "Sebelum menilai hasilnya, perhatikan bagian ini: <hook>"],
  tutorial: ["Inti tutorial <topic>: <hook>", "Cara yang dibahas pada bagian ini: <hook>", "Langkah penting yang perlu diperhatikan: <hook>"],
  podcast: ["Poin penting dari <topic>: <hook>", "Pendapat menarik dari percakapan ini: <hook>", "Bagian percakapan yang patut dipikirkan: <hook>"],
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
  review: ["Menurutmu, bagian mana yang paling menarik?", "Apakah produk ini sesuai dengan kebutuhanmu?", "Tulis penilaianmu setelah melihat bagian ini."],
  tutorial: ["Simpan video ini agar mudah ditemukan saat dibutuhkan.", "Coba langkah ini dan bagikan hasilnya.", "Bagikan ke teman yang membutuhkan panduan ini."],
  podcast: ["Setuju dengan pendapat ini?", "Bagaimana pandanganmu tentang pembahasan ini?", "Tulis pendapatmu di komentar."],
  gaming: ["Kamu akan mengambil keputusan yang sama?", "Apa strategi yang akan kamu pilih?", "Pernah mengalami momen seperti ini?"],
  presentation: ["Simpan video ini agar mudah ditemukan saat dibutuhkan.", "Bagian mana yang ingin kamu pelajari lebih lanjut?", "Bagikan materi ini jika bermanfaat."],
  entertainment: ["Bagian mana yang paling membuatmu bereaksi?", "Apa reaksimu jika berada di situasi ini?", "Tag teman yang akan bereaksi sama."],
  general: ["Bagaimana pendapatmu tentang momen ini?", "Apa bagian yang paling menarik perhatianmu?", "Tulis reaksimu di komentar."],
};

const HOOK_WORDS = [
  "akhirnya", "ternyata", "rahasia", "masalah", "hasil", "alasan", "penting", "jangan", "harus", "bisa", "gagal", "kegagalan",
  "berhasil", "terbaik", "buruk", "mahal", "murah", "kenapa", "bagaimana",
];
const TITLE_STRONG = [
  "ternyata", "akhirnya", "rahasia", "ternyataan", "kenapa", "bagaimana", "jangan", "awas", "hati-hati", "gara-gara", "sampai",
  "bikin", "paling", "pertama kali", "nggak nyangka", "tidak menyangka",
];
const TITLE_EXTREME = ["terbaik", "terburuk", "termahal", "termurah", "tercepat", "gila", "parah", "kaget", "nangis", "ngakak", "viral"];
const TITLE_WEAK_START = /^(?:dan|atau|tapi|tetapi|karena|yang|kalau|jadi|sehingga|lalu|kemudian)(?![\p{L}\p{N}])/iu;

const LEADING_FILLERS =
  /^(?:(?:nah|jadi|oke|okay|iya|ya|anu|e+|eh|em+|hm{2,}|terus|gitu|gini|pokoknya|intinya|maksudnya)[,.]?\s+)+/iu;
const TRAILING_PARTICLES = /\s+(?:ya\s+kan|kan\s+ya|gitu|gini|sih|deh|dong|kok|tuh|lho|loh)(?=[\s,.!?]|$)/giu;
const REPEATED_WORD = /(?<![\p{L}\p{N}])([\p{L}\p{N}]+)(?:\s+\1(?![\p{L}\p{N}]))+/giu;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function wordPattern(word: string, flags = "iu"): RegExp {
  const body = word.split(" ").map(escapeRegExp).join("\\s+");
  return new RegExp(`(?<![\\p{L}\\p{N}])${body}(?![\\p{L}\\p{N}])`, flags);
}

function containsAny(text: string, words: readonly string[]): boolean {
  return words.some((word) => wordPattern(word).test(text));
}

function countMatches(text: string, word: string): number {
  return text.match(wordPattern(word, "giu"))?.length ?? 0;
}

/** Removes the characters the host refuses in titles and descriptions. */
export function withoutRefusedCharacters(text: string): string {
  return text.replace(/[<>]/g, "");
}

export function collapse(text: string): string {
  return withoutRefusedCharacters(text).replace(/\s+/g, " ").trim();
}

/** At most n characters: cut after a late sentence end, else at the last space, then "...". */
export function shorten(text: string, n: number): string {
  if (text.length <= n) return text;
  const head = text.slice(0, n + 1);
  const end = Math.max(head.lastIndexOf(". "), head.lastIndexOf("? "), head.lastIndexOf("! "));
  let cut: string;
  if (end >= 0 && end >= 0.55 * n) cut = head.slice(0, end + 1);
  else {
    const space = head.lastIndexOf(" ");
    cut = space > 0 ? head.slice(0, space) : head.slice(0, n);
  }
  return `${cut.trimEnd()}...`;
}

function upperFirst(text: string): string {
  return text ? text.charAt(0).toLocaleUpperCase("id") + text.slice(1) : text;
}

function lowerFirst(text: string): string {
  return text ? text.charAt(0).toLocaleLowerCase("id") + text.slice(1) : text;
}

/** Lower-cases a text written mostly in capitals, then raises its first letter. */
export function deshout(text: string): string {
  const letters = text.match(/[A-Za-z]/g) ?? [];
  const capitals = letters.filter((letter) => letter >= "A" && letter <= "Z").length;
  const base = letters.length > 0 && capitals / letters.length > 0.72 ? text.toLocaleLowerCase("id") : text;
  return upperFirst(base);
}

export function cleanTitle(source: string): string {
  let text = collapse(source);
  text = text.replace(/^\d{1,3}[-._ ]+/, "");
  text = collapse(text.replace(/[-_]+/g, " "));
  return deshout(text);
}

function sentences(text: string): string[] {
  return text ? text.split(/(?<=[.!?])\s+/).filter((part) => part !== "") : [];
}

export function cleanTranscript(transcript: string): string {
  const kept: string[] = [];
  for (let sentence of sentences(collapse(transcript))) {
    sentence = sentence.replace(LEADING_FILLERS, "");
    sentence = sentence.replace(TRAILING_PARTICLES, "");
    sentence = sentence.replace(REPEATED_WORD, "$1");
    sentence = sentence.replace(/\s+([,.!?])/g, "$1");
    sentence = sentence.replace(/^[,;:\s]+/, "").trim();
    sentence = upperFirst(sentence);
    if (/[\p{L}\p{N}]/u.test(sentence)) kept.push(sentence);
  }
  return kept.join(" ");
}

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

function stableSortByScore<T>(entries: T[], score: (entry: T) => number): T[] {
  return entries
    .map((entry, index) => ({ entry, index, score: score(entry) }))
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((scored) => scored.entry);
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

interface WordEntry {
  total: number;
  order: number;
  shown: string;
}

function normaliseWord(word: string): string {
  let w = word.toLowerCase();
  const letters = (w.match(/[a-z]/g) ?? []).length;
  if (!STOP_WORDS.has(w) && letters >= 7) {
    const suffix = /(?:nya|lah|kah)$/.exec(w);
    if (suffix && letters - 3 >= 4) w = w.slice(0, -3);
  }
  if (w.includes("-")) {
    const [first, ...rest] = w.split("-");
    w = rest.every((part) => part === first || first.startsWith(part) || first.endsWith(part) || part.startsWith(first))
      ? first
      : w.replace(/-/g, "");
  }
  return w;
}

function morphologyBonus(w: string): number {
  let bonus = 0;
  if (/^ke[a-z]+an$/.test(w) || /^pe[a-z]+an$/.test(w)) bonus += 1.5;
  else if (w.length >= 6 && w.endsWith("an") && !w.endsWith("kan")) bonus += 1;
  if (/^(?:me|di|ter|ber)[a-z]{4,}/.test(w)) bonus -= 1.5;
  return bonus;
}

interface Token {
  word: string;
  acronym: boolean;
  proper: boolean;
  written: string;
}

function tokens(text: string): Token[] {
  const plain = text.normalize("NFKD").replace(/\p{M}/gu, "");
  const result: Token[] = [];
  for (const sentence of sentences(plain)) {
    const found = sentence.match(/[A-Za-z0-9]+(?:-[A-Za-z0-9]+)*/g) ?? [];
    found.forEach((written, index) => {
      const acronym = written.length >= 2 && written === written.toUpperCase() && /[A-Z]/.test(written);
      const proper = /^[A-Z]/.test(written) && !acronym && index > 0;
      result.push({ word: normaliseWord(written), acronym, proper, written });
    });
  }
  return result;
}

function eligible(token: Token): boolean {
  const w = token.word;
  return w.length >= (token.acronym ? 2 : 4) && !STOP_WORDS.has(w) && !/^\d+$/.test(w);
}

function hashtags(title: string, transcript: string, categoryTag: string): string[] {
  const entries = new Map<string, WordEntry>();
  let order = 0;
  const entry = (token: Token): WordEntry => {
    let found = entries.get(token.word);
    if (!found) {
      found = { total: 0, order: order++, shown: token.word };
      entries.set(token.word, found);
    }
    if (token.acronym) found.shown = token.written;
    return found;
  };
  for (const token of tokens(title).filter(eligible)) {
    const found = entry(token);
    found.total += 3 + (token.acronym ? 2 : 0) + (token.word.length >= 6 ? 1 : 0) + morphologyBonus(token.word);
  }
  const spoken = tokens(transcript).filter(eligible);
  const counts = new Map<string, number>();
  for (const token of spoken) counts.set(token.word, (counts.get(token.word) ?? 0) + 1);
  const contributed = new Set<string>();
  for (const token of spoken) {
    if (token.acronym) entry(token);
    if (contributed.has(token.word)) continue;
    const count = counts.get(token.word) ?? 0;
    const bonus = morphologyBonus(token.word);
    if (!(token.proper || token.acronym || bonus >= 1.5 || count >= 2)) continue;
    contributed.add(token.word);
    entry(token).total += (token.acronym ? 3 : 0) + (token.proper ? 2.5 : 0) + Math.min(count, 3) + (token.word.length >= 6 ? 0.5 : 0) + bonus;
  }
  const chosen = [...entries.values()]
    .filter((found) => found.total >= 2.5)
    .sort((a, b) => b.total - a.total || a.order - b.order)
    .slice(0, 4)
    .map((found) => `#${found.shown}`);
  return uniqueTags([...chosen, categoryTag]).slice(0, 5);
}

function uniqueTags(tags: string[]): string[] {
  const seen = new Set<string>();
  return tags.filter((tag) => {
    const key = tag.toLowerCase();
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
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
  const topic = shorten(
    title.replace(/^(?:review|ulasan|unboxing|tutorial|cara)(?![\p{L}\p{N}])\s*/iu, "").replace(/[.!?]+$/, ""),
    72,
  );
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

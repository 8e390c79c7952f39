// Hashtags for an upload description: the words that stand out in the source title and the
// transcript (names, acronyms, repeated and noun-like words), then the category's tag.
import { sentences } from "./socialTextCleaning";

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

export function hashtags(title: string, transcript: string, categoryTag: string): string[] {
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
    entry(token).total +=
      (token.acronym ? 3 : 0) + (token.proper ? 2.5 : 0) + Math.min(count, 3) + (token.word.length >= 6 ? 0.5 : 0) + bonus;
  }
  const chosen = [...entries.values()]
    .filter((found) => found.total >= 2.5)
    .sort((a, b) => b.total - a.total || a.order - b.order)
    .slice(0, 4)
    .map((found) => `#${found.shown}`);
  return uniqueTags([...chosen, categoryTag]).slice(0, 5);
}

export function uniqueTags(tags: string[]): string[] {
  const seen = new Set<string>();
  return tags.filter((tag) => {
    const key = tag.toLowerCase();
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

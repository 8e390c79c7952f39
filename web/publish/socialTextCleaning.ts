// Cleaning of the words that upload texts are made of: source titles and transcripts tidied
// (fillers, shouting, repeats and the characters the host refuses removed), shortened at a good
// place, and matched word by word.

const LEADING_FILLERS = /^(?:(?:nah|jadi|oke|okay|iya|ya|anu|e+|eh|em+|hm{2,}|terus|gitu|gini|pokoknya|intinya|maksudnya)[,.]?\s+)+/iu;
const TRAILING_PARTICLES = /\s+(?:ya\s+kan|kan\s+ya|gitu|gini|sih|deh|dong|kok|tuh|lho|loh)(?=[\s,.!?]|$)/giu;
const REPEATED_WORD = /(?<![\p{L}\p{N}])([\p{L}\p{N}]+)(?:\s+\1(?![\p{L}\p{N}]))+/giu;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function wordPattern(word: string, flags = "iu"): RegExp {
  const body = word.split(" ").map(escapeRegExp).join("\\s+");
  return new RegExp(`(?<![\\p{L}\\p{N}])${body}(?![\\p{L}\\p{N}])`, flags);
}

export function containsAny(text: string, words: readonly string[]): boolean {
  return words.some((word) => wordPattern(word).test(text));
}

export function countMatches(text: string, word: string): number {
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

export function lowerFirst(text: string): string {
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

export function sentences(text: string): string[] {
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

/** Sorts by score, highest first; equal scores keep their order. */
export function stableSortByScore<T>(entries: T[], score: (entry: T) => number): T[] {
  return entries
    .map((entry, index) => ({ entry, index, score: score(entry) }))
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((scored) => scored.entry);
}

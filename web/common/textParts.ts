// Texts that mix a number or a name with a few fixed words are rendered as separate text nodes of
// one element. The element still reads as the joined text, and the page translator meets each
// fixed word as a whole text of its own (short phrases are only translated as whole texts).
// A string array is a valid React child: every non-empty string becomes its own text node.

import { isWholePhrase } from "./translator";

export type TextParts = string[];

/**
 * "N word" as parts. `one` is the single text shown for a count of one, for phrases whose English
 * form needs the singular ("1 klip" becomes "1 clip", while "klip" alone becomes "clips").
 */
export function countParts(count: number, word: string, one?: string): TextParts {
  if (count === 1 && one !== undefined) return [one];
  return [String(count), " ", word];
}

/** The groups that hold parts, with the separator as its own part between them. */
export function joinParts(groups: readonly TextParts[], separator: string): TextParts {
  const parts: TextParts = [];
  for (const group of groups) {
    if (group.length === 0) continue;
    if (parts.length > 0) parts.push(separator);
    parts.push(...group);
  }
  return parts;
}

// A number ("3", "42.5", "1/2"), or a name in brackets with no space in it ("(gpt-4o)"), which the
// worker puts after the words it belongs to.
const VALUE = /(\([^()\s]+\)|\d+(?:[./,]\d+)*)/;

/**
 * A message with numbers in it ("Menyiapkan video 1 dari 2", "Antrean 1/2: <label>"), its
 * numbers and bracketed names as parts of their own, so the short words between them are
 * translated as whole texts. A message the phrase table knows as a whole stays one part.
 */
export function numberedParts(text: string): TextParts {
  if (isWholePhrase(text)) return [text];
  return text.split(VALUE).filter((part) => part !== "");
}

/** The text the parts show. */
export function partsText(parts: readonly string[]): string {
  return parts.join("");
}

// A name inside a message (a party's, a clip's) sits between Unicode's isolate marks, so the line
// that shows the message shows the name as written and translates only the words around it.
const NAME_START = "\u2068";
const NAME_END = "\u2069";
const ISOLATED = /\u2068([^\u2068\u2069]*)\u2069/;
// Isolate marks inside the name itself (U+2066 to U+2069) would end or nest it early and hand its
// words to the translator. Embedding marks stay: the closing mark ends them with the name.
const ISOLATE_MARKS = /[\u2066-\u2069]/g;

/** The name, marked as a name for a message it joins. */
export function isolatedName(name: string): string {
  return `${NAME_START}${name.replace(ISOLATE_MARKS, "")}${NAME_END}`;
}

/** A message's pieces in order: the words between names, and the names (`name` true). */
export function messagePieces(text: string): { text: string; name: boolean }[] {
  return text
    .split(ISOLATED)
    .map((piece, index) => ({ text: piece, name: index % 2 === 1 }))
    .filter((piece) => piece.text !== "");
}

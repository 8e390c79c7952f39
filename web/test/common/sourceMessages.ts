// The Indonesian texts the worker and the host write, read from their own C++ sources: every
// string literal (adjacent literals joined, as the compiler joins them) outside comments that
// holds a common Indonesian word. A message built around a value is found as its fixed pieces,
// the pieces the page meets between the values. Also what the pages' own source check shares
// with it: the walk over a source folder and the reading of a text in English.
import { readFileSync, readdirSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { indonesianWordPattern } from "../../common/indonesianWords";
import { numberedParts, partsText } from "../../common/textParts";
import { translateText } from "../../common/translator";

export const REPOSITORY = resolve(__dirname, "../../..");

export interface SourceText {
  /** "worker/quality_gate.cpp:69" */
  where: string;
  text: string;
}

const INDONESIAN = indonesianWordPattern();

export function holdsIndonesian(text: string): boolean {
  return INDONESIAN.test(text);
}

/** The files below a folder whose names `wanted` accepts, leaving out the folders named in `skipped`. */
export function sourceFiles(folder: string, wanted: (name: string) => boolean, skipped: ReadonlySet<string> = new Set()): string[] {
  const files: string[] = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!skipped.has(entry.name)) files.push(...sourceFiles(path, wanted, skipped));
    } else if (wanted(entry.name)) files.push(path);
  }
  return files.sort();
}

/** A text in English as the page may show it: as one text, and with its figures apart. */
export function inEnglish(text: string): string[] {
  return [translateText(text, "en"), partsText(numberedParts(text).map((part) => translateText(part, "en")))];
}

/** True when neither English reading of the text leaves it free of Indonesian words. */
export function leftIndonesian(text: string): boolean {
  return inEnglish(text).every(holdsIndonesian);
}

const ESCAPES: Record<string, string> = { n: "\n", t: "\t", r: "\r", "0": "\0" };

/** The string literals of one C++ source, with the line each starts on. */
export function stringLiterals(code: string): Array<{ line: number; text: string }> {
  const found: Array<{ line: number; text: string; end: number }> = [];
  let line = 1;
  for (let at = 0; at < code.length; at++) {
    const c = code[at];
    if (c === "\n") line++;
    else if (c === "/" && code[at + 1] === "/") {
      while (at < code.length && code[at] !== "\n") at++;
      at--;
    } else if (c === "/" && code[at + 1] === "*") {
      const end = code.indexOf("*/", at + 2);
      const stop = end < 0 ? code.length : end + 2;
      line += code.slice(at, stop).split("\n").length - 1;
      at = stop - 1;
    } else if (c === "'" && !/[\p{L}\p{N}_]/u.test(code[at - 1] ?? " ")) {
      // A character literal ('"' among them), skipped whole; 21'600 is a number.
      at++;
      while (at < code.length && code[at] !== "'") at += code[at] === "\\" ? 2 : 1;
    } else if (c === '"' && code[at - 1] === "R" && /[^\p{L}\p{N}_]/u.test(code[at - 2] ?? " ")) {
      const open = code.indexOf("(", at);
      const delimiter = `)${code.slice(at + 1, open)}"`;
      const close = code.indexOf(delimiter, open);
      const text = code.slice(open + 1, close);
      found.push({ line, text, end: close + delimiter.length });
      line += text.split("\n").length - 1;
      at = close + delimiter.length - 1;
    } else if (c === '"') {
      let text = "";
      const start = line;
      const quote = at;
      for (at++; at < code.length && code[at] !== '"'; at++) {
        if (code[at] === "\\") {
          const next = code[++at];
          text += ESCAPES[next] ?? next;
        } else text += code[at];
      }
      const previous = found.at(-1);
      // "a" "b" is one literal.
      if (previous && /^\s*$/.test(code.slice(previous.end, quote))) {
        previous.text += text;
        previous.end = at + 1;
      } else found.push({ line: start, text, end: at + 1 });
    }
  }
  return found.map(({ line: at, text }) => ({ line: at, text }));
}

/** Every Indonesian text literal of the worker's and the host's sources. */
export function indonesianSourceTexts(): SourceText[] {
  const texts: SourceText[] = [];
  const cpp = (name: string) => /\.(cpp|hpp)$/.test(name);
  for (const file of [...sourceFiles(join(REPOSITORY, "worker"), cpp), ...sourceFiles(join(REPOSITORY, "src"), cpp)]) {
    const where = relative(REPOSITORY, file);
    for (const { line, text } of stringLiterals(readFileSync(file, "utf8")))
      if (holdsIndonesian(text)) texts.push({ where: `${where}:${line}`, text });
  }
  return texts;
}
